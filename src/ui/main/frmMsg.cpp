#include "ui/main/frmMsg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/main/AppTitle.h"

namespace gyro::ui {

frmMsg::frmMsg(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QString::fromUtf8(kAppTitle));
    lblMsg_ = new QLabel(this);
    lblMsg_->setObjectName(QStringLiteral("lblMsg"));
    lblMsg_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMsg_);
    setMinimumSize(280, 120);
}

}  // namespace gyro::ui
