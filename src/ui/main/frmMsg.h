#pragma once
// The loading window shown while the program starts: one label, lblMsg.

#include <QWidget>

class QLabel;

namespace gyro::ui {

class frmMsg : public QWidget {
    Q_OBJECT
  public:
    explicit frmMsg(QWidget* parent = nullptr);
    QLabel* lblMsg() const { return lblMsg_; }

  private:
    QLabel* lblMsg_;
};

}  // namespace gyro::ui
