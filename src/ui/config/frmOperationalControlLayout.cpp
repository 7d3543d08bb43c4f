// The controls of the operational control window, in their groups and order.

#include <QButtonGroup>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "ui/config/frmOperationalControl.h"

namespace gyro::ui {

namespace {

// Columns of the window's grid: what a row names, its options, a second label and its
// options, then the register, its contents and the group's "Update" button.
enum Column { kLabel, kOptions, kLabel2, kOptions2, kRegName, kRegValue, kUpdate, kColumns };

QLabel* Text(const char* caption, QWidget* parent) {
    return new QLabel(QString::fromUtf8(caption), parent);
}

QLabel* Heading(const char* caption, QWidget* parent) {
    QLabel* label = Text(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QRadioButton* Option(const char* name, const char* caption, QWidget* parent) {
    auto* option = new QRadioButton(QString::fromUtf8(caption), parent);
    option->setObjectName(QString::fromUtf8(name));
    return option;
}

QLineEdit* Entry(const char* name, QWidget* parent) {
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(QString::fromUtf8(name));
    // Wide enough for the longest value the window shows ("1.2496947", "256.016").
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("00.00000000")));
    return entry;
}

// An exclusive set of options of its own, side by side.
QHBoxLayout* OptionGroup(QWidget* owner, std::initializer_list<QRadioButton*> options) {
    auto* group = new QButtonGroup(owner);
    auto* row = new QHBoxLayout;
    for (QRadioButton* option : options) {
        group->addButton(option);
        row->addWidget(option);
    }
    row->addStretch(1);
    return row;
}

// A text box with its unit after it.
QHBoxLayout* EntryWithUnit(QLineEdit* entry, QLabel* unit) {
    auto* row = new QHBoxLayout;
    row->addWidget(entry);
    row->addWidget(unit);
    row->addStretch(1);
    return row;
}

}  // namespace

void frmOperationalControl::buildLayout() {
    auto* grid = new QGridLayout;
    int row = 0;
    auto heading = [&](const char* caption) {
        if (row > 0) grid->setRowMinimumHeight(row++, fontMetrics().height() / 2);
        grid->addWidget(Heading(caption, this), row++, kLabel, 1, kColumns);
    };
    auto registerCells = [&](const char* name, QLabel* display, QPushButton* update) {
        grid->addWidget(Text(name, this), row, kRegName, Qt::AlignRight);
        grid->addWidget(display, row, kRegValue);
        if (update) grid->addWidget(update, row, kUpdate);
    };
    // A typed value with its unit, the register it goes to, and the group's "Update" button.
    auto entryRow = [&](QLineEdit*& entry, const char* entryName, const char* unit,
                        const char* registerName, QLabel*& display, const char* displayName,
                        QPushButton*& update, const char* updateName) {
        entry = Entry(entryName, this);
        display = RegisterDisplay(QString::fromUtf8(displayName), this);
        update = ToolButton(updateName, "Update", this);
        grid->addLayout(EntryWithUnit(entry, Text(unit, this)), row, kLabel, 1, kRegName);
        registerCells(registerName, display, update);
        ++row;
    };

    heading("Sample Rate");
    entryRow(txtSampleRate, "txtSampleRate", "SPS", "SMPL_PRD", lblSmpl_Prd, "lblSmpl_Prd",
             cmdWriteSmpl_prd, "cmdWriteSmpl_prd");

    heading("Measurement Range and Digital Filtering");
    opt_Rate_320 = Option("opt_Rate_320", "320 deg/sec", this);
    opt_Rate_160 = Option("opt_Rate_160", "160 deg/sec", this);
    opt_Rate_80 = Option("opt_Rate_80", "80 deg/sec", this);
    grid->addWidget(Text("Select Gyro Range ", this), row, kLabel);
    grid->addLayout(OptionGroup(this, {opt_Rate_320, opt_Rate_160, opt_Rate_80}), row++, kOptions,
                    1, kRegName - kOptions);
    op50Hz = Option("op50Hz", "0 to 50 Hz", this);
    op330Hz = Option("op330Hz", "0 to 300 Hz", this);
    grid->addWidget(Text("Analog Sensor Bandwidth", this), row, kLabel);
    grid->addLayout(OptionGroup(this, {op50Hz, op330Hz}), row++, kOptions, 1, kRegName - kOptions);
    entryRow(txtTaps, "txtTaps", "Taps", "SENS/AVG", lblSensAvg, "lblSensAvg", cmdWriteSensAvg,
             "cmdWriteSensAvg");

    heading("Auxilliary Digital I/O Configuration");
    lblGPIO = RegisterDisplay(QStringLiteral("lblGPIO"), this);
    grid->addWidget(Text("Configure as a general purpose I/O line", this), row, kLabel, 1,
                    kRegName);
    registerCells("GPIO_CTRL", lblGPIO, nullptr);
    ++row;
    struct LineRow {
        const char* caption;
        QRadioButton*& input;
        const char* inputName;
        QRadioButton*& output;
        const char* outputName;
        const char* levelCaption;
        QRadioButton*& high;
        const char* highName;
        QRadioButton*& low;
        const char* lowName;
    };
    const LineRow lines[] = {
        {"Digital I/O Line 0:", optIO_zero_input, "optIO_zero_input", optIO_zero_output,
         "optIO_zero_output", "Set Line 0 Level:", optPol_zero_high, "optPol_zero_high",
         optPol_zero_low, "optPol_zero_low"},
        {"Digital I/O Line 1:", optIO_one_input, "optIO_one_input", optIO_one_output,
         "optIO_one_output", "Read Line 1 Level:", optPol_one_high, "optPol_one_high",
         optPol_one_low, "optPol_one_low"},
    };
    for (const LineRow& line : lines) {
        line.input = Option(line.inputName, "Input", this);
        line.output = Option(line.outputName, "Output", this);
        line.high = Option(line.highName, "High", this);
        line.low = Option(line.lowName, "Low", this);
        grid->addWidget(Text(line.caption, this), row, kLabel);
        grid->addLayout(OptionGroup(this, {line.input, line.output}), row, kOptions);
        grid->addWidget(Text(line.levelCaption, this), row, kLabel2);
        grid->addLayout(OptionGroup(this, {line.high, line.low}), row++, kOptions2);
    }

    lblMisc = RegisterDisplay(QStringLiteral("lblMisc"), this);
    grid->addWidget(Text("Configure as a data ready line", this), row, kLabel, 1, kRegName);
    registerCells("MISC_CTRL", lblMisc, nullptr);
    ++row;
    optDRselect_Zero = Option("optDRselect_Zero", "DIO 1", this);
    optDRselect_One = Option("optDRselect_One", "DIO 2", this);
    optDRPolarity_High = Option("optDRPolarity_High", "High", this);
    optDRPolarity_Low = Option("optDRPolarity_Low", "Low", this);
    grid->addWidget(Text("Select I/O line", this), row, kLabel);
    grid->addLayout(OptionGroup(this, {optDRselect_Zero, optDRselect_One}), row, kOptions);
    grid->addWidget(Text("Output Polarity", this), row, kLabel2);
    grid->addLayout(OptionGroup(this, {optDRPolarity_High, optDRPolarity_Low}), row++, kOptions2);
    optDREnable_On = Option("optDREnable_On", "ON", this);
    optDREnable_Off = Option("optDREnable_Off", "OFF", this);
    grid->addWidget(Text("Enable", this), row, kLabel);
    grid->addLayout(OptionGroup(this, {optDREnable_On, optDREnable_Off}), row++, kOptions);

    heading("Auxilliary D/A Converter Output");
    entryRow(txtVolts, "txtVolts", "Volts", "AUX_DAC", lblAuxDac, "lblAuxDac", cmdWriteAuxDac,
             "cmdWriteAuxDac");
    grid->setColumnStretch(kOptions2, 1);

    // Bottom row: the close button, and the flash button with its busy bar above its right end.
    cmdClose = ToolButton("cmdClose", "Close Window", this);
    cmdFlash = ToolButton("cmdFlash", "Flash Memory Register Update", this);
    Line1 = BusyBar(QStringLiteral("Line1"), this);
    QSizePolicy barPolicy = Line1->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);  // the buttons stay put while the bar shows
    Line1->setSizePolicy(barPolicy);
    auto* flash = new QVBoxLayout;
    flash->setSpacing(2);
    auto* barRow = new QHBoxLayout;
    barRow->addStretch(1);
    barRow->addWidget(Line1, 2);
    flash->addLayout(barRow);
    flash->addWidget(cmdFlash);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdClose, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    bottom->addLayout(flash);

    auto* window = new QVBoxLayout(this);
    window->addLayout(grid);
    window->addSpacing(fontMetrics().height());
    window->addLayout(bottom);
}

}  // namespace gyro::ui
