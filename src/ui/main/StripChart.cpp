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

// Sets columns [left, right) of an RGB32 image to `fill` and then column `markX` to `mark`,
// row by row in one sweep (the columns lie side by side, mostly in the same cache line).
void FillColumns(QImage& image, int left, int right, QRgb fill, int markX, QRgb mark) {
    const int width = image.width();
    const int height = image.height();
    left = std::max(left, 0);
    right = std::min(right, width);
    const bool marked = markX >= 0 && markX < width;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = left; x < right; ++x) row[x] = fill;
        if (marked) row[markX] = mark;
    }
}

// Draws a one-pixel line, both ends included, as a cosmetic pen without antialiasing
// does: the ends rounded to pixels, then one pixel per step along the longer axis with the
// other coordinate rounded, so that consecutive pixels always touch. Pixels outside the
// image are left out.
void DrawSegment(QImage& image, const QLineF& line, QRgb color) {
    const int x0 = static_cast<int>(std::lround(line.x1()));
    const int y0 = static_cast<int>(std::lround(line.y1()));
    const int dx = static_cast<int>(std::lround(line.x2())) - x0;
    const int dy = static_cast<int>(std::lround(line.y2())) - y0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const QRect bounds = image.rect();
    for (int i = 0; i <= steps; ++i) {
        const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
        const int x = x0 + static_cast<int>(std::lround(dx * t));
        const int y = y0 + static_cast<int>(std::lround(dy * t));
        if (bounds.contains(x, y)) reinterpret_cast<QRgb*>(image.scanLine(y))[x] = color;
    }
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
    FillColumns(image_, left, right, background().rgb(), markX, markColor().rgb());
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

    // A sample touches a few columns; they are written straight into the image, since
    // setting up a painter for them costs more than the drawing (several times more with
    // the processor's caches cold, as they are between monitor passes).
    FillColumns(image_, eraseLeft, eraseRight, background().rgb(), markX, markColor().rgb());

    const double span = static_cast<double>(hiPk) - loPk;
    if (span != 0.0 && std::isfinite(span)) {
        if (auto line = ClipToBand(prevX, pixelY(previousValue_), eraseLeft, pixelY(value), -2.0,
                                   h + 1.0)) {
            DrawSegment(image_, *line, traceColor_.rgb());
        }
    }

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
