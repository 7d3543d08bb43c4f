#pragma once
// "USB SPI Card Setup": the adapter cards in detail, the card's own settings (static
// chip-select bits, chip-select channel, delay between words, data input polarity) and
// hand-typed word transfers, once or in a loop. Everything goes out through the adapter
// protocol operations. Hidden, not destroyed, by OK and by the close box.

#include <array>

#include "ui/interface/UsbDialogSupport.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gyro::ui {

class frmUSBdebug : public KeptDialog {
    Q_OBJECT
  public:
    static constexpr int kWords = 16;

    // Placed at the main window's top-left corner when first shown; `parent` is the
    // window it is opened from.
    frmUSBdebug(const UsbUiContext& context, QWidget* mainWindow, QWidget* parent);

    // Event handlers.
    void Form_Activate() override;
    void cmdFindEzUsb_Click();
    void optUsbPort_Click(int index);
    void optSpiChan_Click(int index);
    void cmdReadBits_Click();
    void cmdSetSpiBits_Click();
    void cmdReadDelay_Click();
    void txtLoopDelay_Enter();
    void cmdPolarity_Click();
    void cmdWriteSpi_Click();
    void cmdLoop_Click();
    void cmdExit_Click() override;

  signals:
    // The user closed the dialog (OK or the close box); the window it was opened from
    // becomes the active one again, even while a transfer loop goes on running hidden.
    void closedByUser();

  private:
    void buildLayout();
    QGroupBox* buildBufferFrame();
    QGroupBox* buildSetupFrame();
    QGroupBox* buildManualFrame();

    // Makes an option the chosen one and runs its click action, as a click would.
    void choose(int index);
    // After a card action: an adapter error leaves no card ready, so "None" is chosen.
    bool cardStillReady();
    void showDelay();
    void showReadWords();

    UsbUiContext ctx_;

    QButtonGroup* optUsbPort_ = nullptr;
    std::array<QRadioButton*, kUsbBufferRows + 1> options_{};
    std::array<QLineEdit*, kUsbBufferRows> txtUsbPort_{};
    std::array<QLineEdit*, kUsbBufferRows> txtDescript0_{};
    std::array<QLineEdit*, kUsbBufferRows> txtDescript1_{};
    std::array<QLineEdit*, kUsbBufferRows> txtDriverRev_{};
    std::array<QLineEdit*, kUsbBufferRows> txtSpeed_{};

    QGroupBox* frameSPIsetup_ = nullptr;
    QGroupBox* frameManual_ = nullptr;
    std::array<QCheckBox*, 6> chkStaticBits_{};  // entries 2..5
    QButtonGroup* optSpiChan_ = nullptr;
    QLineEdit* txtLoopDelay_ = nullptr;
    QPushButton* cmdPolarity_ = nullptr;

    std::array<QLineEdit*, kWords + 1> txtWriteSpi_{};  // entries 1..16
    std::array<QLineEdit*, kWords + 1> txtReadSpi_{};   // entries 1..16
    QLineEdit* txtNumWords_ = nullptr;
    QPushButton* cmdLoop_ = nullptr;
};

}  // namespace gyro::ui
