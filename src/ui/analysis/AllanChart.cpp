#include "ui/analysis/AllanChart.h"

#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace gyro::ui {

namespace {

const QColor kCurveColour(0, 70, 160);
const QColor kBarColour(120, 150, 200);
constexpr double kLineOverhang = 1.6;

struct LineStyle {
    const char* name;
    QColor colour;
};
const LineStyle kLines[3] = {{"Angle random walk, slope -1/2", QColor(200, 40, 40)},
                             {"Bias instability, flat", QColor(30, 140, 60)},
                             {"Rate random walk, slope +1/2", QColor(200, 120, 0)}};

QLogValueAxis* LogAxis(const QString& title) {
    auto* axis = new QLogValueAxis;
    axis->setBase(10.0);
    axis->setLabelFormat(QStringLiteral("%g"));
    axis->setMinorTickCount(8);
    axis->setTitleText(title);
    return axis;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y,
            bool inLegend) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    if (!inLegend)
        for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
}

QChart* EmptyChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

}  // namespace

AllanChart::AllanChart(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    clearCurve();
}

void AllanChart::clearCurve() {
    QChart* old = chart();
    setChart(EmptyChart(QStringLiteral("Allan deviation")));
    delete old;
}

void AllanChart::showCurve(const QString& title, const analysis::AllanCurve& curve,
                           const analysis::NoiseCoefficients& coefficients) {
    QChart* chart = EmptyChart(title);
    auto* x = LogAxis(QStringLiteral("tau (s)"));
    auto* y = LogAxis(QStringLiteral("Allan deviation (deg/s)"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    double tauMin = 0, tauMax = 0, yMin = 0, yMax = 0;
    auto* points = new QLineSeries;
    points->setName(QStringLiteral("Allan deviation, 68 % confidence"));
    points->setPointsVisible(true);
    points->setPen(QPen(kCurveColour, 2));
    for (const analysis::AllanPoint& p : curve.points) {
        if (!(p.adev > 0.0)) continue;
        points->append(p.tau, p.adev);
        const double lo = p.lower > 0.0 ? p.lower : p.adev;
        tauMin = tauMin > 0 ? std::min(tauMin, p.tau) : p.tau;
        tauMax = std::max(tauMax, p.tau);
        yMin = yMin > 0 ? std::min(yMin, lo) : lo;
        yMax = std::max(yMax, p.upper);
        auto* bar = new QLineSeries;
        bar->setPen(QPen(kBarColour, 1.5));
        bar->append(p.tau, lo);
        bar->append(p.tau, p.upper);
        Attach(chart, bar, x, y, false);
    }
    Attach(chart, points, x, y, true);

    const analysis::CoefficientReading* readings[3] = {
        &coefficients.angleRandomWalk, &coefficients.biasInstability, &coefficients.rateRandomWalk};
    for (int i = 0; i < 3; ++i) {
        const analysis::CoefficientReading& r = *readings[i];
        if (!r.visible) continue;
        auto* line = new QLineSeries;
        line->setName(QString::fromUtf8(kLines[i].name));
        line->setPen(QPen(kLines[i].colour, 2.5, Qt::DashLine));
        // A little beyond the taus it was read from, so it shows beside the curve.
        for (const double tau : {r.tauLow / kLineOverhang, r.tauHigh * kLineOverhang})
            line->append(tau, r.level * std::pow(tau, r.slope));
        Attach(chart, line, x, y, true);
        yMin = std::min(yMin, r.level * std::pow(r.tauHigh * kLineOverhang, r.slope));
        yMin = std::min(yMin, r.level * std::pow(r.tauLow / kLineOverhang, r.slope));
        tauMin = std::min(tauMin, r.tauLow / kLineOverhang);
        tauMax = std::max(tauMax, r.tauHigh * kLineOverhang);
    }
    if (tauMax > 0 && yMax > 0) {
        x->setRange(tauMin / 1.5, tauMax * 1.5);
        y->setRange(yMin / 1.5, yMax * 1.5);
    }
    QChart* old = this->chart();
    setChart(chart);
    delete old;
}

}  // namespace gyro::ui
