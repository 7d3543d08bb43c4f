#include "ui/main/BoxMessages.h"

#include <QMessageBox>

#include "ui/main/AppTitle.h"

namespace gyro::ui {

namespace {
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Critical:
            return QMessageBox::Critical;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QString BoxText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}
}  // namespace

std::unique_ptr<QMessageBox> BoxMessages::BuildBox(const Message& message, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(message.title ? QString::fromStdString(*message.title)
                                      : QString::fromUtf8(kAppTitle));
    box->setIcon(BoxIcon(message.icon));
    box->setTextFormat(Qt::PlainText);
    box->setText(BoxText(message.text));
    if (!message.detail.empty()) box->setDetailedText(BoxText(message.detail));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

void BoxMessages::show(const Message& message) {
    BuildBox(message, parent_)->exec();
}

}  // namespace gyro::ui
