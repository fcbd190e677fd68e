#include "app/curve_plot_buffers.hpp"

namespace halvex::app {

namespace {

// A layer draws its children only for the plot; a class derived from it may
// name that member and so hand it to the buffer.
struct LayerDrawing final : QCPLayer {
    static void draw_layer(QCPLayer& layer, QCPPainter& painter) { (layer.*(&LayerDrawing::draw))(&painter); }
};

}  // namespace

LiveLayerBuffer::LiveLayerBuffer(QCPLayer& layer, const QSize& size, double device_pixel_ratio)
    : QCPAbstractPaintBuffer(size, device_pixel_ratio),
      _layer(&layer),
      _scratch(1, 1, QImage::Format_ARGB32_Premultiplied) {}

QCPPainter* LiveLayerBuffer::startPainting() { return new QCPPainter(&_scratch); }

void LiveLayerBuffer::draw(QCPPainter* painter) const {
    if (painter == nullptr || !painter->isActive()) {
        return;
    }
    if (_fill.alpha() != 0) {
        painter->fillRect(QRect(QPoint(0, 0), size()), _fill);
    }
    painter->save();
    LayerDrawing::draw_layer(*_layer, *painter);
    painter->restore();
}

void LiveLayerBuffer::clear(const QColor& color) { _fill = color; }

// The overlay layer, on which nothing is drawn, is made logical, so that one
// pixmap holds every layer beneath the curve. Only the axes' border lines are
// affected, which a curve lying on them covers. The plot creates a buffer
// only where it has none yet, so the two put in place here are kept at every
// replot.
CurvePlot::CurvePlot(QWidget* parent, const QString& curve_layer) : QCustomPlot(parent) {
    QCPLayer* overlay = layer(QStringLiteral("overlay"));
    overlay->setMode(QCPLayer::lmLogical);
    addLayer(curve_layer, overlay, limAbove);
    QCPLayer* curve = layer(curve_layer);
    curve->setMode(QCPLayer::lmBuffered);
    const QSize size = viewport().size();
    const double ratio = bufferDevicePixelRatio();
    mPaintBuffers.clear();
    mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(new QCPPaintBufferPixmap(size, ratio)));
    mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(new LiveLayerBuffer(*curve, size, ratio)));
}

}  // namespace halvex::app
