#include "ui/main/StripChart.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <optional>

namespace gyro::ui {
namespace {

QColor TraceColorOf(ChartKind kind) {
    return kind == ChartKind::Rate ? QColor(0, 0, 0) : QColor(0, 150, 0);
}

const char* ObjectNameOf(ChartKind kind) {
    return kind == ChartKind::Rate ? "pic1" : "pic2";
}

const QColor kGridColor(150, 150, 150);

// Clips the segment to the horizontal band lo <= y <= hi (pixels). Values far outside
// the range, or infinite, must not reach the rasterizer; the visible part keeps its slope.
std::optional<QLineF> ClipToBand(double x0, double y0, double x1, double y1, double lo, double hi) {
    if (!std::isfinite(x0) || !std::isfinite(x1) || std::isnan(y0) || std::isnan(y1)) {
        return std::nullopt;
    }
    if ((y0 < lo && y1 < lo) || (y0 > hi && y1 > hi)) return std::nullopt;
    auto clipEnd = [&](double& xa, double& ya, double xb, double yb) {
        const double edge = ya < lo ? lo : (ya > hi ? hi : ya);
        if (edge == ya) return;
        if (std::isinf(ya)) {  // towards infinity the visible part is vertical at xb
            xa = xb;
            ya = edge;
            return;
        }
        const double t = (edge - ya) / (yb - ya);
        xa += (xb - xa) * t;
        ya = edge;
    };
    if (std::isinf(y0) && std::isinf(y1)) return std::nullopt;
    clipEnd(x0, y0, x1, y1);
    clipEnd(x1, y1, x0, y0);
    return QLineF(x0, y0, x1, y1);
}

}  // namespace

StripChart::StripChart(ChartKind kind, QWidget* parent)
    : QWidget(parent), kind_(kind), traceColor_(TraceColorOf(kind)) {
    setObjectName(QString::fromLatin1(ObjectNameOf(kind)));
    setMouseTracking(true);  // readouts follow the pointer without a button held
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(background());
}

double StripChart::pixelX(double x) const {
    return x * (image_.width() - 1) / static_cast<double>(kWidthUnits);
}

double StripChart::pixelY(double y) const {
    const double span = static_cast<double>(top_) - bottom_;
    return (static_cast<double>(top_) - y) / span * (image_.height() - 1);
}

QPointF StripChart::toChart(QPointF widgetPos) const {
    if (!scaled_) return widgetPos;
    const double w = std::max(1, width() - 1);
    const double h = std::max(1, height() - 1);
    const double span = static_cast<double>(top_) - bottom_;
    return {widgetPos.x() * kWidthUnits / w, top_ - widgetPos.y() * span / h};
}

void StripChart::syncImageSize(QSize widgetSize) {
    const QSize newSize = widgetSize.expandedTo(QSize(1, 1));
    if (image_.size() == newSize) return;
    image_ = image_.scaled(newSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGB32);
    if (!scaled_) return;
    // Scaling smears the one-pixel write mark; draw it sharp again. The columns cleared
    // here lie ahead of the trace and would be erased by the next sample anyway.
    const int traceX = static_cast<int>(std::lround(pixelX(position_)));
    const int markX = static_cast<int>(std::lround(pixelX(position_ + 1)));
    const int left = std::max(traceX + 1, markX - 1);
    const int right = std::max(markX + 2, static_cast<int>(std::lround(pixelX(position_ + 2))));
    QPainter painter(&image_);
    painter.fillRect(QRect(left, 0, right - left, image_.height()), background());
    painter.fillRect(QRect(markX, 0, 1, image_.height()), markColor());
}

void StripChart::plot(float value, float& hiPk, float& loPk) {
    syncImageSize(size());  // a hidden widget gets its resize event only when shown
    // The label texts change only with the range; format them once per range.
    if (!labelsValid_ || labelsTop_ != hiPk || labelsBottom_ != loPk) {
        const ScaleLabels labels = ScaleLabelTexts(hiPk, loPk);
        labelTexts_ = {QString::fromStdString(labels.top), QString::fromStdString(labels.middle),
                       QString::fromStdString(labels.bottom)};
        labelsTop_ = hiPk;
        labelsBottom_ = loPk;
        labelsValid_ = true;
    }
    emit scaleLabelsChanged(labelTexts_[0], labelTexts_[1], labelTexts_[2]);

    top_ = hiPk;
    bottom_ = loPk;
    scaled_ = true;

    position_ += 1;
    if (position_ > kWidthUnits) {
        position_ = 0;
        previousPosition_ = 0;
    }

    const int h = image_.height();
    const int eraseLeft = static_cast<int>(std::lround(pixelX(position_)));
    const int eraseRight =
        std::max(eraseLeft + 1, static_cast<int>(std::lround(pixelX(position_ + 1))));
    const int markX = static_cast<int>(std::lround(pixelX(position_ + 1)));
    const int prevX = static_cast<int>(std::lround(pixelX(previousPosition_)));

    QPainter painter(&image_);
    painter.fillRect(QRect(eraseLeft, 0, eraseRight - eraseLeft, h), background());
    painter.fillRect(QRect(markX, 0, 1, h), markColor());

    const double span = static_cast<double>(hiPk) - loPk;
    if (span != 0.0 && std::isfinite(span)) {
        if (auto line = ClipToBand(prevX, pixelY(previousValue_), eraseLeft, pixelY(value), -2.0,
                                   h + 1.0)) {
            painter.setPen(QPen(traceColor_, 0));
            painter.drawLine(*line);
        }
    }
    painter.end();

    // Only the columns touched by this sample need showing again.
    const int dirtyLeft = std::min(prevX, eraseLeft);
    const int dirtyRight = std::max(eraseRight, markX + 1);
    const double sx = static_cast<double>(width()) / image_.width();
    update(QRect(static_cast<int>(std::floor(dirtyLeft * sx)) - 1, 0,
                 static_cast<int>(std::ceil((dirtyRight - dirtyLeft) * sx)) + 3, height()));

    previousPosition_ = position_;
    previousValue_ = value;
}

void StripChart::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect target = rect();
    if (image_.size() == target.size()) {
        painter.drawImage(event->rect(), image_, event->rect());
    } else {
        painter.drawImage(target, image_);
    }
    painter.setPen(QPen(kGridColor, 0, Qt::DotLine));
    const double w = std::max(1, width() - 1);
    for (int gx : kGridX) {
        const int x = static_cast<int>(std::lround(gx * w / kWidthUnits));
        if (x < event->rect().left() || x > event->rect().right()) continue;
        painter.drawLine(x, 0, x, height() - 1);
    }
}

void StripChart::resizeEvent(QResizeEvent* event) {
    syncImageSize(event->size());
    QWidget::resizeEvent(event);
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
    const QPointF chart = toChart(event->position());
    emit cursorMoved(chart.x(), chart.y());
    const CursorReadout texts = CursorReadoutTexts(kind_, chart.x(), chart.y());
    emit cursorReadout(QString::fromStdString(texts.sample), QString::fromStdString(texts.value));
    QWidget::mouseMoveEvent(event);
}

}  // namespace gyro::ui
