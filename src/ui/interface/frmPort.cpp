#include "ui/interface/frmPort.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Stack.h"
#include "core/HexText.h"
#include "interface/portdriver/PortDriver.h"
#include "ui/common/ToolWindow.h"

namespace gyro::ui {

namespace {
constexpr std::int16_t kParallelInterface = 1;

// Upper-case hexadecimal without leading zeros (0x378 -> "378", 0 -> "0", -1 -> "FFFF").
QString AddressText(std::int16_t address) {
    return QString::number(static_cast<std::uint16_t>(address), 16).toUpper();
}
}  // namespace

frmPort::frmPort(app::Stack& stack, QWidget* mainWindow)
    : QDialog(mainWindow), stack_(stack), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmPort"));
    setWindowTitle(QStringLiteral("Parallel Port Setup"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Port Address (Hex)"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral("Select the Parallel Port Address"));
    txtUser = new QLineEdit(this);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    txtUser->setMaximumWidth(80);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    Label1->setBuddy(txtUser);
    txtUser->setAccessibleName(Label1->text());
    // Wide enough for the whole title in the window system's title bar (its buttons and
    // a bold font need about as much again as the text).
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 3 / 2 + 96);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(txtUser, 0, 1);
    grid->addWidget(cmdOK, 1, 0, Qt::AlignLeft);
    grid->addWidget(cmdCancel, 1, 1, Qt::AlignRight);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Access set up by the main window's load counts as started for that address.
    if (stack_.run.PortDriverStarted)
        startedBase_ = static_cast<std::uint16_t>(stack_.config.PortAddress);
}

void frmPort::setVisible(bool visible) {
    // Placed before it is shown, frame to frame (see PlaceAtMainWindow).
    if (visible && !placed_ && mainWindow_) placed_ = PlaceAtMainWindow(this, mainWindow_);
    QDialog::setVisible(visible);
}

void frmPort::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Activate();
}

void frmPort::Form_Activate() {
    txtUser->setText(AddressText(stack_.config.PortAddress));
}

void frmPort::cmdOK_Click() {
    if (txtUser->text().isEmpty()) return;
    PortConfig& config = stack_.config;
    config.PortAddress = HexToInt(txtUser->text().toStdString());
    txtUser->setText(AddressText(config.PortAddress));
    config.InterfaceType = kParallelInterface;
    // Access on Linux is granted per port: a newly typed address needs its own set-up.
    const auto base = static_cast<std::uint16_t>(config.PortAddress);
    if (IsNtFamily(stack_.run.OperatingSystem) &&
        (!stack_.run.PortDriverStarted || startedBase_ != base)) {
        StartPortDriver(stack_.port(), stack_.parallel(), stack_.run, base, stack_.messages());
        startedBase_ = base;
    }
    accept();
}

void frmPort::cmdCancel_Click() {
    reject();
}

}  // namespace gyro::ui
