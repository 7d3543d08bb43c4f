#pragma once
// What the two adapter dialogs share: the state and operations they work on, the texts of
// a buffer row, and the small widget helpers both layouts use.

#include <QDialog>
#include <QString>
#include <cstdint>

#include "core/Messages.h"
#include "core/RunState.h"
#include "interface/usb/EzUsb.h"
#include "interface/usb/UsbSpiDrivers.h"
#include "interface/usb/UsbState.h"
#include "ui/common/ToolWindow.h"

class QGroupBox;
class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace gyro::ui {

// The parts of the stack the adapter dialogs use, all owned by the application.
struct UsbUiContext {
    usb::UsbState& state;
    RunState& run;
    usb::EzUsb& ezusb;
    usb::UsbSpiDrivers& spi;
    MessageSink& messages;
};

inline constexpr int kUsbBufferRows = 4;  // "Ezusb-0" .. "Ezusb-3"
inline constexpr int kUsbNoneOption = 4;  // the "None" option after the buffer rows

// Firmware revision with one decimal ("1.2").
QString UsbRevisionText(float firmwareRev);
// The bus speed as "1.1" or "2.0"; a text that is not a number is shown as it stands.
QString UsbSpeedText(const std::string& usbSpeed);
// The Device column: board type, " - ", device number ("Tanager - 0").
QString UsbDeviceText(const usb::UsbBufferInfo& entry);
// Upper-case hexadecimal without leading zeros ("FF").
QString WordHexText(std::int32_t value);

// "None" chosen in an adapter dialog: no card is ready, a transfer loop running ends, and the
// driver lets go of the board it keeps open once that loop has closed its handle.
void ChooseNoCard(UsbUiContext& ctx);

// Rounds to the nearest integer (halves to even) and limits to lo..hi; a value that is not
// a number gives lo.
int RoundedWithin(double value, int lo, int hi);

// The adapter dialogs' common behaviour: placed at the main window's corner when first shown
// over it, activated (searching again) each time the program shows them, and kept, not
// destroyed: the close box and Escape act as OK.
class KeptDialog : public QDialog {
  public:
    KeptDialog(QWidget* mainWindow, QWidget* parent) : QDialog(parent), mainWindow_(mainWindow) {}

    virtual void Form_Activate() = 0;
    virtual void cmdExit_Click() = 0;

    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    QWidget* mainWindow_;

  private:
    bool placed_ = false;
};

// "Please Select a Buffer first".
void ShowSelectBufferFirst(MessageSink& messages);

// A frame with a bold caption whose contents keep the normal font: widgets go into the
// returned body.
QWidget* BoldFrame(QGroupBox* frame);
// A text box that only shows a value; element `index` of the array `name`. Wide enough for
// `chars` characters; a short box keeps that width, a long one may grow.
QLineEdit* ShowBox(const char* name, int index, int chars, QWidget* parent);
// Shows a text from its start (a long descriptor is not scrolled to its end).
void ShowText(QLineEdit* box, const QString& text);
// A push button that does not react to Enter in a text box of the dialog.
QPushButton* PlainButton(const QString& text, const QString& objectName, QWidget* parent);
// "name_index", the object name of element `index` of a control array.
QString ArrayName(const char* name, int index);
// Names element `index` of a control array: objectName "name_index" and the dynamic
// property "index".
void NameElement(QObject* control, const char* name, int index);

}  // namespace gyro::ui
