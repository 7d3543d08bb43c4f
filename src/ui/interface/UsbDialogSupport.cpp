#include "ui/interface/UsbDialogSupport.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/NumberText.h"
#include "core/Rounding.h"

namespace gyro::ui {

void ChooseNoCard(UsbUiContext& ctx) {
    ctx.state.UsbReady = false;
    ctx.run.LoopStop = true;
    ctx.ezusb.driver().idle();
}

QString UsbRevisionText(float firmwareRev) {
    return QString::fromStdString(FormatPattern(firmwareRev, "0.0"));
}

QString UsbSpeedText(const std::string& usbSpeed) {
    if (!IsNumericText(usbSpeed, '.')) return QString::fromStdString(usbSpeed);
    return QString::fromStdString(FormatPattern(LeadingNumber(usbSpeed), "0.0"));
}

QString UsbDeviceText(const usb::UsbBufferInfo& entry) {
    return QString::fromStdString(entry.BoardType) + QStringLiteral(" - ") +
           QString::number(entry.DeviceNumber);
}

QString WordHexText(std::int32_t value) {
    return QString::number(static_cast<std::uint32_t>(value), 16).toUpper();
}

int RoundedWithin(double value, int lo, int hi) {
    if (std::isnan(value)) return lo;
    const double r = RoundHalfEven(std::clamp(value, double(lo), double(hi)));
    return static_cast<int>(r);
}

void KeptDialog::setVisible(bool visible) {
    // Placed when first shown over the main window; afterwards the dialog keeps where the
    // user put it.
    if (visible && !placed_ && mainWindow_) placed_ = PlaceAtMainWindow(this, mainWindow_);
    QDialog::setVisible(visible);
}

void KeptDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) Form_Activate();
}

void KeptDialog::closeEvent(QCloseEvent* event) {
    // The close box acts as OK: the dialog is hidden and keeps its contents.
    event->ignore();
    cmdExit_Click();
}

void KeptDialog::reject() {
    cmdExit_Click();
}

void ShowSelectBufferFirst(MessageSink& messages) {
    Message message;
    message.text = "Please Select a Buffer first";
    messages.show(message);
}

QWidget* BoldFrame(QGroupBox* frame) {
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto* body = new QWidget(frame);
    QFont normal = bold;
    normal.setBold(false);
    body->setFont(normal);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(body);
    return body;
}

QLineEdit* ShowBox(const char* name, int index, int chars, QWidget* parent) {
    constexpr int kShortBox = 10;
    constexpr int kFrameAndMargins = 12;
    auto* box = new QLineEdit(parent);
    NameElement(box, name, index);
    box->setReadOnly(true);
    const int width = QFontMetrics(box->font()).averageCharWidth() * chars + kFrameAndMargins;
    if (chars <= kShortBox)
        box->setFixedWidth(width);
    else
        box->setMinimumWidth(width);
    return box;
}

void ShowText(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}

QPushButton* PlainButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);

    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QString ArrayName(const char* name, int index) {
    return QString::fromLatin1(name) + u'_' + QString::number(index);
}

}  // namespace gyro::ui

namespace gyro::ui {

void NameElement(QObject* control, const char* name, int index) {
    control->setObjectName(ArrayName(name, index));
    control->setProperty("index", index);
}

}  // namespace gyro::ui
