#pragma once
// The message sink of the windowed program: every message becomes a modal box with an OK
// button only. A message without a title, or with an empty one, shows the program's title.
// CR LF in the text are line breaks; the detail (cause and remedy) follows the text.

#include <memory>

#include "core/Messages.h"

class QMessageBox;
class QWidget;

namespace gyro::ui {

class BoxMessages : public MessageSink {
  public:
    explicit BoxMessages(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void show(const Message& message) override;

    // The box that show() runs, not yet shown.
    static std::unique_ptr<QMessageBox> BuildBox(const Message& message, QWidget* parent);

  private:
    QWidget* parent_;
};

}  // namespace gyro::ui
