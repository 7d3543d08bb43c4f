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

template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
    return Named(new QPushButton(QString::fromUtf8(text), parent), name);
}

QLineEdit* TextBox(const char* name, QWidget* parent) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0000")));
    return box;
}

// An exclusive pair of option buttons side by side.
QHBoxLayout* OptionPair(QRadioButton*& first, const char* firstName, const char* firstText,
                        QRadioButton*& second, const char* secondName, const char* secondText,
                        QWidget* parent) {
    first = Named(new QRadioButton(QString::fromUtf8(firstText), parent), firstName);
    second = Named(new QRadioButton(QString::fromUtf8(secondText), parent), secondName);
    auto* group = new QButtonGroup(parent);
    group->addButton(first);
    group->addButton(second);
    auto* row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second);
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

    grid->addWidget(Caption("Trigger Level", parent), 2, 0);
    w.level = TextBox(n.level, parent);
    grid->addWidget(w.level, 2, 1);
    grid->addWidget(Caption(n.magCaption, parent), 2, 2, Qt::AlignRight);
    w.magDisplay = RegisterDisplay(QString::fromUtf8(n.magDisplay), parent);
    grid->addWidget(w.magDisplay, 2, 3);

    grid->addWidget(Caption("Trigger Polarity", parent), 3, 0);
    grid->addLayout(
        OptionPair(w.greater, n.greater, "Greater than", w.less, n.less, "Less than", parent), 3, 1,
        1, 3);
    w.write = Button(n.write, "Update", parent);
    grid->addWidget(w.write, 4, 1);

    grid->addWidget(Caption("Average Number", parent), 5, 0);
    w.avg = TextBox(n.avg, parent);
    grid->addWidget(w.avg, 5, 1);
    grid->addWidget(Caption(n.smplCaption, parent), 5, 2, Qt::AlignRight);
    w.smplDisplay = RegisterDisplay(QString::fromUtf8(n.smplDisplay), parent);
    grid->addWidget(w.smplDisplay, 5, 3);

    grid->addWidget(Caption("Rate of change", parent), 6, 0);
    grid->addLayout(OptionPair(w.rateEnabled, n.rateEnabled, "Enabled", w.rateDisabled,
                               n.rateDisabled, "Disabled", parent),
                    6, 1, 1, 3);
    w.writeSamples = Button(n.writeSamples, "Update", parent);
    grid->addWidget(w.writeSamples, 7, 1);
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
    indicator->addLayout(OptionPair(opDig_Enabled, "opDig_Enabled", "Enabled", opDig_Disabled,
                                    "opDig_Disabled", "Disabled", this),
                         1, 1);
    indicator->addWidget(Caption("Digital Line Selection", this), 2, 0);
    indicator->addLayout(OptionPair(opDigLine_zero, "opDigLine_zero", "DI/O 1", opDigLine_one,
                                    "opDigLine_one", "DI/O 2", this),
                         2, 1);
    indicator->addWidget(Caption("Output Polarity", this), 3, 0);
    indicator->addLayout(OptionPair(opDigPol_high, "opDigPol_high", "High", opDigPol_low,
                                    "opDigPol_low", "Low", this),
                         3, 1);
    auto* adioRow = new QHBoxLayout;
    cmdAdio = Button("cmdAdio", "Update", this);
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
    cmdClose = Button("cmdClose", "Close Window", this);
    cmdFlash = Button("cmdFlash", "Flash Memory Register Update", this);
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
