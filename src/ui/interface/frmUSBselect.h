#pragma once
// "USB SPI Card Selection": the adapter cards that discovery found, one row per buffer,
// and the choice of the card to use (or "None"). Opens the setup dialog ("Debug").
// Hidden, not destroyed, by OK and by the close box; every activation searches again.

#include <array>

#include "ui/interface/UsbDialogSupport.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gyro::ui {

class frmUSBdebug;

class frmUSBselect : public KeptDialog {
    Q_OBJECT
  public:
    // The dialog is placed at the main window's top-left corner when it is first shown
    // with the main window on the screen.
    frmUSBselect(const UsbUiContext& context, QWidget* mainWindow);

    // The setup dialog opened by "Debug" (created on first use, then kept).
    frmUSBdebug& setupDialog();

    // Event handlers.
    void Form_Activate() override;
    void cmdFindEzUsb_Click();
    void optUsbPort_Click(int index);
    void cmdDebugUsb_Click();
    void cmdExit_Click() override;

  private:
    void buildLayout();
    // Makes an option the chosen one and runs its click action, as a click would.
    void choose(int index);

    UsbUiContext ctx_;
    frmUSBdebug* setup_ = nullptr;
    bool setupShowing_ = false;  // inside the setup dialog's modal showing

    QButtonGroup* optUsbPort_ = nullptr;
    std::array<QRadioButton*, kUsbBufferRows + 1> options_{};
    std::array<QLineEdit*, kUsbBufferRows> txtDescript0_{};
    std::array<QLineEdit*, kUsbBufferRows> txtDriverRev_{};
    std::array<QLineEdit*, kUsbBufferRows> txtSpeed_{};
};

}  // namespace gyro::ui
