// The repaint pacing: repaints that come faster than the screen's frames are held and
// then painted together, so every change reaches the screen, just not once per change.

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/main/RepaintPacer.h"
#include "ui/main/StripChart.h"

namespace {

// A widget that counts its paints and remembers what they covered.
class CountingWidget : public QWidget {
  public:
    int paints = 0;
    QRegion painted;

  protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        painted += event->region();
    }
};

bool IsGridColumn(int x) {
    for (int g : gyro::ui::StripChart::kGridX)
        if (x == g) return true;
    return false;
}

}  // namespace

class RepaintPacerTest : public QObject {
    Q_OBJECT
  private slots:
    void changesWithinAFrameArePaintedTogether();
    void chartSamplesAllReachThePicture();
};

void RepaintPacerTest::changesWithinAFrameArePaintedTogether() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* child = new CountingWidget;
    child->setFixedSize(200, 50);
    layout->addWidget(child);
    auto* pacer = new gyro::ui::RepaintPacer(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(2 * pacer->frameIntervalMs());
    child->paints = 0;
    child->painted = QRegion();

    // Ten changes in quick succession: the first is painted at once, the other nine are
    // held and painted in one go a frame later.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
        child->update(QRect(i * 20, 0, 20, 50));
        QCoreApplication::processEvents();
    }
    if (clock.elapsed() < pacer->frameIntervalMs()) {
        QCOMPARE(child->paints, 1);
        QVERIFY(pacer->holding());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!pacer->holding(), 1000);
    QVERIFY(child->paints <= 3);
    QCOMPARE(child->painted, QRegion(0, 0, 200, 50));

    // A change after a quiet spell is painted at once.
    QTest::qWait(2 * pacer->frameIntervalMs());
    const int before = child->paints;
    child->update();
    QCoreApplication::processEvents();
    QCOMPARE(child->paints, before + 1);
}

void RepaintPacerTest::chartSamplesAllReachThePicture() {
    // Samples plotted faster than the frames: the widget on screen ends showing every one.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chart = new gyro::ui::StripChart(gyro::ui::ChartKind::Rate);
    chart->setFixedSize(351, 101);
    layout->addWidget(chart);
    auto* pacer = new gyro::ui::RepaintPacer(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    float top = 400.0f;
    float bottom = -400.0f;
    for (int i = 0; i < 200; ++i) {
        chart->plot(static_cast<float>((i % 7) * 50 - 150), top, bottom);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!pacer->holding(), 1000);
    QCoreApplication::processEvents();
    // What the window system was given equals the chart's image (but the grid lines,
    // which painting adds).
    const QImage shown = window.screen()
                             ->grabWindow(window.winId())
                             .toImage()
                             .copy(chart->geometry())
                             .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shown.isNull());
    const QImage drawn = chart->image().convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int x = 0; x <= 200; ++x)
        for (int y = 0; y < drawn.height(); ++y)
            if (!IsGridColumn(x) && shown.pixel(x, y) != drawn.pixel(x, y)) ++differing;
    QCOMPARE(differing, 0);
}

QTEST_MAIN(RepaintPacerTest)
#include "RepaintPacerTest.moc"
