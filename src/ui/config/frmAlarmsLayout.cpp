// The alarm window's controls: two alarm columns divided by a line, the indicator section
// below a second line, and the close and flash buttons.

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include "ui/config/frmAlarms.h"

namespace gyro::ui {

namespace {

QFrame* Line(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* Caption(const char* text, QWidget* parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

QLabel* Heading(const char* text, QWidget* parent) {
    QLabel* label = Caption(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLineEdit* TextBox(const char* name, QWidget* parent) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0000")));
    return box;
}

struct Option {
    QRadioButton*& button;
    const char* name;
    const char* text;
};

// An exclusive pair of option buttons side by side.
QHBoxLayout* OptionPair(const Option& first, const Option& second, QWidget* parent) {
    auto* group = new QButtonGroup(parent);
    auto* row = new QHBoxLayout;
    for (const Option* o : {&first, &second}) {
        o->button = Named(new QRadioButton(QString::fromUtf8(o->text), parent), o->name);
        group->addButton(o->button);
        row->addWidget(o->button);
    }
    row->addStretch(1);
    return row;
}

// The names of one alarm column's controls.
struct ColumnNames {
    const char* heading;
    const char* source;
    const char* ctrlDisplay;
    const char* level;
    const char* magCaption;
    const char* magDisplay;
    const char* greater;
    const char* less;
    const char* write;
    const char* avg;
    const char* smplCaption;
    const char* smplDisplay;
    const char* rateEnabled;
    const char* rateDisabled;
    const char* writeSamples;
};

struct ColumnWidgets {
    QComboBox*& source;
    QLabel*& ctrlDisplay;
    QLineEdit*& level;
    QLabel*& magDisplay;
    QRadioButton*& greater;
    QRadioButton*& less;
    QPushButton*& write;
    QLineEdit*& avg;
    QLabel*& smplDisplay;
    QRadioButton*& rateEnabled;
    QRadioButton*& rateDisabled;
    QPushButton*& writeSamples;
};

// A row of caption, text box, register caption and register display.
void TextRow(QGridLayout* grid, int row, const char* caption, QLineEdit*& box, const char* boxName,
             const char* registerCaption, QLabel*& display, const char* displayName,
             QWidget* parent) {
    grid->addWidget(Caption(caption, parent), row, 0);
    box = TextBox(boxName, parent);
    grid->addWidget(box, row, 1);
    grid->addWidget(Caption(registerCaption, parent), row, 2, Qt::AlignRight);
    display = RegisterDisplay(QString::fromUtf8(displayName), parent);
    grid->addWidget(display, row, 3);
}

// A row of caption and option pair, with the group's "Update" button in the row below.
void OptionRow(QGridLayout* grid, int row, const char* caption, const Option& first,
               const Option& second, QPushButton*& update, const char* updateName,
               QWidget* parent) {
    grid->addWidget(Caption(caption, parent), row, 0);
    grid->addLayout(OptionPair(first, second, parent), row, 1, 1, 3);
    update = ToolButton(updateName, "Update", parent);
    grid->addWidget(update, row + 1, 1);
}

QGridLayout* AlarmColumn(const ColumnNames& n, const ColumnWidgets& w, QWidget* parent) {
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    grid->addWidget(Heading(n.heading, parent), 0, 0, 1, 4, Qt::AlignHCenter);

    grid->addWidget(Caption("Source", parent), 1, 0);
    w.source = Named(new QComboBox(parent), n.source);
    w.source->setEditable(false);  // a pure list: an entry is chosen, never typed
    grid->addWidget(w.source, 1, 1);
    grid->addWidget(Caption("ALM_CTRL", parent), 1, 2, Qt::AlignRight);
    w.ctrlDisplay = RegisterDisplay(QString::fromUtf8(n.ctrlDisplay), parent);
    grid->addWidget(w.ctrlDisplay, 1, 3);

    TextRow(grid, 2, "Trigger Level", w.level, n.level, n.magCaption, w.magDisplay, n.magDisplay,
            parent);
    OptionRow(grid, 3, "Trigger Polarity", {w.greater, n.greater, "Greater than"},
              {w.less, n.less, "Less than"}, w.write, n.write, parent);
    TextRow(grid, 5, "Average Number", w.avg, n.avg, n.smplCaption, w.smplDisplay, n.smplDisplay,
            parent);
    OptionRow(grid, 6, "Rate of change", {w.rateEnabled, n.rateEnabled, "Enabled"},
              {w.rateDisabled, n.rateDisabled, "Disabled"}, w.writeSamples, n.writeSamples, parent);
    grid->setColumnStretch(1, 1);
    return grid;
}

}  // namespace

void frmAlarms::buildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(Line(QFrame::HLine, this));

    auto* columns = new QHBoxLayout;
    columns->addLayout(AlarmColumn(
        {"ALARM 1 SETUP", "comboSource1", "lblAlmCtrl", "txtLevel1", "ALM_MAG1", "lblALM_MAG1",
         "opTrigPol1_Greater", "opTrigPol1_Less", "cmdWriteA1", "txtAvg1", "ALM_SMPL1",
         "lblALM_SMPL1", "opRate1_Enabled", "opRate1_Disabled", "cmdWriteAlmSmpl1"},
        {comboSource1, lblAlmCtrl, txtLevel1, lblALM_MAG1, opTrigPol1_Greater, opTrigPol1_Less,
         cmdWriteA1, txtAvg1, lblALM_SMPL1, opRate1_Enabled, opRate1_Disabled, cmdWriteAlmSmpl1},
        this));
    columns->addWidget(Line(QFrame::VLine, this));
    columns->addLayout(AlarmColumn(
        {"ALARM 2 SETUP", "comboSource2", "lblAlmCtrlB", "txtLevel2", "ALM_MAG2", "lblALM_MAG2",
         "opTrigPol2_Greater", "opTrigPol2_Less", "cmdWriteA2", "txtAVG2", "ALM_SMPL2",
         "lblALM_SMPL2", "opRate2_Enabled", "opRate2_Disabled", "cmdWriteAlmSmpl2"},
        {comboSource2, lblAlmCtrlB, txtLevel2, lblALM_MAG2, opTrigPol2_Greater, opTrigPol2_Less,
         cmdWriteA2, txtAVG2, lblALM_SMPL2, opRate2_Enabled, opRate2_Disabled, cmdWriteAlmSmpl2},
        this));
    outer->addLayout(columns);
    outer->addWidget(Line(QFrame::HLine, this));

    auto* indicator = new QGridLayout;
    indicator->setVerticalSpacing(8);
    indicator->addWidget(Heading("Digital Alarm Indicator Setup", this), 0, 0, 1, 4);
    indicator->addWidget(Caption("Digital Alarm Indicator", this), 1, 0);
    indicator->addLayout(OptionPair({opDig_Enabled, "opDig_Enabled", "Enabled"},
                                    {opDig_Disabled, "opDig_Disabled", "Disabled"}, this),
                         1, 1);
    indicator->addWidget(Caption("Digital Line Selection", this), 2, 0);
    indicator->addLayout(OptionPair({opDigLine_zero, "opDigLine_zero", "DI/O 1"},
                                    {opDigLine_one, "opDigLine_one", "DI/O 2"}, this),
                         2, 1);
    indicator->addWidget(Caption("Output Polarity", this), 3, 0);
    indicator->addLayout(OptionPair({opDigPol_high, "opDigPol_high", "High"},
                                    {opDigPol_low, "opDigPol_low", "Low"}, this),
                         3, 1);
    auto* adioRow = new QHBoxLayout;
    cmdAdio = ToolButton("cmdAdio", "Update", this);
    adioRow->addWidget(cmdAdio);
    adioRow->addSpacing(20);
    adioRow->addWidget(Caption("ALM_CTRL", this));
    adioRow->addSpacing(6);
    lblAlmCtrlC = RegisterDisplay(QStringLiteral("lblAlmCtrlC"), this);
    adioRow->addWidget(lblAlmCtrlC);
    adioRow->addStretch(1);
    indicator->addLayout(adioRow, 4, 0, 1, 2);
    indicator->setColumnStretch(2, 1);
    outer->addLayout(indicator);
    outer->addStretch(1);

    // Close on the left; the flash button on the right with its busy bar above and to the
    // right of it. The bar keeps its place while hidden, so nothing moves when it shows.
    auto* bottom = new QGridLayout;
    cmdClose = ToolButton("cmdClose", "Close Window", this);
    cmdFlash = ToolButton("cmdFlash", "Flash Memory Register Update", this);
    LineFlash = BusyBar(QStringLiteral("LineFlash"), this);
    QSizePolicy keep = LineFlash->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    LineFlash->setSizePolicy(keep);
    bottom->addWidget(LineFlash, 0, 3, 1, 2);
    bottom->addWidget(cmdClose, 1, 0);
    bottom->addWidget(cmdFlash, 1, 2, 1, 2);
    bottom->setColumnStretch(1, 1);
    bottom->setColumnMinimumWidth(4, 24);
    bottom->setVerticalSpacing(2);
    outer->addLayout(bottom);

    resize(653, 499);
}

}  // namespace gyro::ui
