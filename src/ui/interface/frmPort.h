#pragma once
// "Parallel Port Setup": the base I/O address of the parallel port that carries the
// software SPI. Confirming it selects the parallel interface and, on the NT family
// (Linux included), sets up port access before the port is first touched. Hidden, not
// destroyed, by OK and Cancel, so the main window shows the same dialog again.

#include <QDialog>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace gyro::app {
class Stack;
}

namespace gyro::ui {

class frmPort : public QDialog {
    Q_OBJECT
  public:
    // Placed at the main window's top-left corner when it is first shown.
    frmPort(app::Stack& stack, QWidget* mainWindow);

    void Form_Activate();
    void cmdOK_Click();
    void cmdCancel_Click();
    // Placed at the main window's corner when first shown with the main window on screen.
    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    app::Stack& stack_;
    QWidget* mainWindow_;
    bool placed_ = false;
    // The base address whose access was set up in this run, if any.
    std::optional<std::uint16_t> startedBase_;

    QLabel* Label1 = nullptr;
    QLineEdit* txtUser = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

}  // namespace gyro::ui
