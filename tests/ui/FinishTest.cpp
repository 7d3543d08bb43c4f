// Details of the main window and its dialogs found when they were driven as a user would:
// the angle display and self-test at start-up, the dialogs' placement and width, the tick
// labels at the smallest width, and the names screen readers give the text boxes.

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest>

#include "MainFixture.h"
#include "ui/common/ToolWindow.h"
#include "ui/interface/frmPort.h"

using gyro::ui::testing::MainFixture;

namespace {
QColor TextColour(QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name) : QString();
}

// The SPI write frames to Msc_Ctrl (address 0x34/0x35).
int MscCtrlWrites(const MainFixture& f) {
    int n = 0;
    for (const std::string& w : f.writes())
        if (w.rfind("B4", 0) == 0 || w.rfind("B5", 0) == 0) ++n;
    return n;
}
}  // namespace

class FinishTest : public QObject {
    Q_OBJECT
  private slots:
    void loadWithoutInterfaceLeavesTheAngleDisplayOff();
    void selfTestStartsAsTheSensorIs();
    void dialogsPutTheirFrameAtTheMainWindowsCorner();
    void portDialogIsWideEnoughForItsTitle();
    void tickLabelsStayApartAtTheSmallestWidth();
    void textBoxesAreNamedByTheirCaptions();
};

void FinishTest::loadWithoutInterfaceLeavesTheAngleDisplayOff() {
    MainFixture f(0);
    auto* name = f.find<QLabel>("lblReg_5");
    const QColor grey = f.form->palette().color(QPalette::Disabled, QPalette::WindowText);
    QCOMPARE(TextColour(name), grey);
    QCOMPARE(name->toolTip(), QStringLiteral("Click to enable Angle Out"));
    // The first click turns it on.
    QTest::mouseClick(name, Qt::LeftButton);
    QCOMPARE(TextColour(name), f.form->palette().color(QPalette::Active, QPalette::ButtonText));
    QCOMPARE(name->toolTip(), QStringLiteral("Click to disable Angle_Out"));
}

void FinishTest::selfTestStartsAsTheSensorIs() {
    for (const bool on : {false, true}) {
        MainFixture f(1, false);
        if (on) f.sensor().poke(gyro::sim::addr::Msc_Ctrl, 0x0105);
        f.spi.clear();
        f.form->Form_Load();
        QCOMPARE(f.find<QRadioButton>("optSTON")->isChecked(), on);
        QCOMPARE(f.find<QRadioButton>("optSTOFF")->isChecked(), !on);
        QCOMPARE(MscCtrlWrites(f), 0);  // showing it wrote nothing

        // A power-down writes Msc_Ctrl only when it switches self-test off.
        f.find<QCheckBox>("ckLoop")->setChecked(false);
        f.find<QLineEdit>("txtPowerDown")->setText(QStringLiteral("0"));
        f.spi.clear();
        f.find<QPushButton>("cmdPowerDown")->click();
        QCOMPARE(MscCtrlWrites(f), on ? 2 : 0);
        if (on) QVERIFY(f.wrote("B500", "B405"));
    }
}

void FinishTest::dialogsPutTheirFrameAtTheMainWindowsCorner() {
    QWidget main;
    main.resize(640, 480);
    main.move(120, 90);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Dialogs the layout sizes as they are shown, from no size or from one too small: the
    // frame, not the client area, goes to the corner.
    for (const bool tooSmall : {false, true}) {
        QDialog dialog(&main);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Port Address (Hex) and a long caption")));
        layout->addWidget(new QLineEdit);
        if (tooSmall) dialog.resize(60, 40);
        QVERIFY(gyro::ui::PlaceAtMainWindow(&dialog, &main));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A window manager tells the frame a moment after the window is mapped.
        QTRY_COMPARE(dialog.frameGeometry().topLeft(), main.frameGeometry().topLeft());
        QTRY_VERIFY(dialog.geometry() != dialog.frameGeometry() ||
                    main.geometry() == main.frameGeometry());
        QCOMPARE(dialog.geometry().topLeft(), main.geometry().topLeft());
    }
}

void FinishTest::portDialogIsWideEnoughForItsTitle() {
    MainFixture f(1);
    gyro::ui::frmPort dialog(*f.stack, f.form.get());
    dialog.show();
    const int title = dialog.fontMetrics().horizontalAdvance(dialog.windowTitle());
    QVERIFY2(dialog.width() > title * 3 / 2, qPrintable(QString::number(dialog.width())));
}

void FinishTest::tickLabelsStayApartAtTheSmallestWidth() {
    MainFixture f(1);
    f.form->show();
    f.form->resize(f.form->minimumSizeHint());
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QCoreApplication::processEvents();
    for (int i = 0; i + 1 < 5; ++i) {
        auto* left = f.find<QLabel>(("lblPlotX_" + std::to_string(i)).c_str());
        auto* right = f.find<QLabel>(("lblPlotX_" + std::to_string(i + 1)).c_str());
        QVERIFY2(left->geometry().right() < right->geometry().left(),
                 qPrintable(left->text() + " / " + right->text()));
    }
}

void FinishTest::textBoxesAreNamedByTheirCaptions() {
    MainFixture f(1);
    QCOMPARE(AccessibleName(f.find<QLineEdit>("txtLoopDelay")), QStringLiteral("Loop Delay msec"));
    QCOMPARE(AccessibleName(f.find<QLineEdit>("txtPowerDown")), QStringLiteral("Set"));
    gyro::ui::frmPort dialog(*f.stack, f.form.get());
    QCOMPARE(AccessibleName(dialog.findChild<QLineEdit*>(QStringLiteral("txtUser"))),
             QStringLiteral("Port Address (Hex)"));
}

QTEST_MAIN(FinishTest)
#include "FinishTest.moc"
