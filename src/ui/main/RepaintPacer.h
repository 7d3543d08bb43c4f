#pragma once
// Hands a window's repaints to the window system at most once per frame of its screen.
// Each repaint ends with a flush to the display server (on X11 a round trip through the X
// server), which costs far more than the drawing of one monitor pass; a pass every few
// milliseconds would flush several times per frame that nobody can see. Held repaints are
// not lost: their regions stay dirty and are painted together at the next frame, or a
// frame after the last one painted when no further change comes.

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace gyro::ui {

// Chooses how window contents reach an X server; call it before the QApplication is made.
// Over shared memory, Qt waits a round trip for the server to have read the pixels it was
// handed before it draws over them again. The charts draw, at every frame, over the columns
// next to those shown at the frame before, so every frame would wait (150-250 us on a
// virtual machine, most of a repaint). Sent through the connection instead, a few columns
// cost a few microseconds and nothing is waited for; a whole 1280 x 1000 window costs about
// 1 ms more. A QT_XCB_NO_MITSHM the user has set is left as it is.
void PrepareWindowSystem();

class RepaintPacer : public QObject {
  public:
    // Paces `window` (a top-level widget); the pacer is its child.
    explicit RepaintPacer(QWidget* window);

    // One frame of the window's screen in milliseconds (60 Hz when it reports no rate).
    int frameIntervalMs() const;
    // Repaints held since the last one let through.
    bool holding() const { return timer_ != 0; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    QWidget* window_;
    QElapsedTimer sinceRepaint_;
    int timer_ = 0;
    bool releasing_ = false;
};

}  // namespace gyro::ui
