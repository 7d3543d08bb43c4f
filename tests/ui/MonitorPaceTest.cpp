// The main window's monitor at speed: the window repaints once per screen frame however
// fast the passes come.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "MainFixture.h"
#include "ui/main/StripChart.h"

using gyro::ui::testing::MainFixture;

namespace {

// Counts the events of one type a widget receives.
class EventCounter : public QObject {
  public:
    EventCounter(QObject* watched, QEvent::Type type) : type_(type) {
        watched->installEventFilter(this);
    }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        return false;
    }

  private:
    QEvent::Type type_;
};

}  // namespace

class MonitorPaceTest : public QObject {
    Q_OBJECT
  private slots:
    void continuousRunRepaintsOncePerFrame();
};

void MonitorPaceTest::continuousRunRepaintsOncePerFrame() {
    MainFixture f(2);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    auto* chart = f.find<gyro::ui::StripChart>("pic1");
    EventCounter paints(chart, QEvent::Paint);
    f.find<QLineEdit>("txtLoopDelay")->setText(QStringLiteral("0"));
    f.find<QCheckBox>("ckLoop")->setChecked(true);
    auto* read = f.find<QPushButton>("cmdReadData");

    const std::uint64_t passesBefore = f.form->passCount();
    QElapsedTimer clock;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, read, [read] { read->click(); });
    stop.start(300);
    clock.start();
    read->click();  // runs until the timer clicks STOP
    const double elapsedMs = static_cast<double>(clock.elapsed());
    const auto passes = static_cast<double>(f.form->passCount() - passesBefore);

    QVERIFY2(passes > 100, qPrintable(QString::number(passes)));
    // At most one repaint per 16 ms frame (and the one that shows the last samples).
    QVERIFY2(paints.count <= elapsedMs / 16.0 + 3,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(elapsedMs)));
    QVERIFY(paints.count >= 1);
    QCOMPARE(read->text(), QStringLiteral("Read"));
}

QTEST_MAIN(MonitorPaceTest)
#include "MonitorPaceTest.moc"
