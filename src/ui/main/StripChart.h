#pragma once
// One sweeping strip chart of the main window's "Data Plot" group (pic1 rate, pic2
// temperature). Samples are drawn incrementally into a persistent image: each sample
// erases one column ahead of the write position, marks the next column in light grey and
// draws one trace segment from the previous sample. Nothing is redrawn and no sample
// history is kept; painting only shows the image scaled to the widget (plus the five
// fixed grid lines). A resize rescales the image, so the sweep drawn so far stays.
//
// Coordinates: x runs 0 (left edge) to 350 (right edge), y from the range's top at the
// top edge to its bottom at the bottom edge, set again by every plot().

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>

#include "ui/main/ChartScale.h"

namespace gyro::ui {

class StripChart : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidthUnits = 350;  // chart width in samples; positions 0-350
    static constexpr int kGridX[5] = {0, 85, 175, 260, 350};

    // objectName "pic1" (Rate) or "pic2" (Temperature); trace colour black or RGB 0,150,0.
    explicit StripChart(ChartKind kind, QWidget* parent = nullptr);

    ChartKind kind() const { return kind_; }
    QColor traceColor() const { return traceColor_; }
    static QColor background() { return {255, 255, 255}; }
    static QColor markColor() { return {215, 215, 215}; }

    // Adds one sample (the body of PlotDataPointsGy / PlotDataPointsAcc): announces the
    // scale label texts (scaleLabelsChanged), sets the coordinate system to 0-350 by
    // hiPk-to-loPk, advances the position (wrapping past 350 to 0), erases the column
    // [position, position + 1], draws the grey mark at position + 1 and the trace segment
    // from (previous position, previous value) to (position, value). Values beyond the
    // range are drawn beyond the edge, that is clipped. The range is passed by reference as
    // the main window keeps it; it is not changed here.
    void plot(float value, float& hiPk, float& loPk);

    // Drawing state: the newest sample's x, the previous sample's x and value (all 0 at
    // start; never reset by a range change).
    int position() const { return position_; }
    int previousPosition() const { return previousPosition_; }
    float previousValue() const { return previousValue_; }

    // The coordinate system of the last plot(); before the first one, widget pixels.
    bool hasChartScale() const { return scaled_; }
    // Widget pixel position to chart coordinates (x across, y value).
    QPointF toChart(QPointF widgetPos) const;

    // The persistent drawing, in widget pixels (device-independent).
    const QImage& image() const { return image_; }

  signals:
    // Emitted by every plot(): the texts of the top, middle and bottom scale labels.
    void scaleLabelsChanged(const QString& top, const QString& middle, const QString& bottom);
    // Emitted on every mouse move over the chart: the pointer in chart coordinates, and
    // the readout texts (sample to 0 decimals, value to 0 or 1 by the chart's kind).
    void cursorMoved(double x, double y);
    void cursorReadout(const QString& sample, const QString& value);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  public:
    QSize sizeHint() const override { return {351, 120}; }
    QSize minimumSizeHint() const override { return {120, 40}; }

  private:
    void syncImageSize(QSize widgetSize);
    double pixelX(double x) const;
    double pixelY(double y) const;

    ChartKind kind_;
    QColor traceColor_;
    QImage image_;
    int position_ = 0;
    int previousPosition_ = 0;
    float previousValue_ = 0.0f;
    bool scaled_ = false;
    float top_ = 0.0f;  // coordinate system of the last plot()
    float bottom_ = 0.0f;
    // Scale label texts of the last range plotted, and that range.
    std::array<QString, 3> labelTexts_;
    float labelsTop_ = 0.0f;
    float labelsBottom_ = 0.0f;
    bool labelsValid_ = false;
};

}  // namespace gyro::ui
