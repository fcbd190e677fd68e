#include "app/curve/curve_plot_buffers.hpp"

namespace halvex::app {

namespace {

// A layer draws its children only for the plot; a class derived from it may
// name that member and so hand it to the buffer.
struct LayerDrawing final : QCPLayer {
    static void draw_layer(QCPLayer& layer, QCPPainter& painter) { (layer.*(&LayerDrawing::draw))(&painter); }
};

}  // namespace

LivePlotBuffer::LivePlotBuffer(const QCustomPlot& plot, const QSize& size, double device_pixel_ratio)
    : QCPAbstractPaintBuffer(size, device_pixel_ratio),
      _plot(&plot),
      _scratch(1, 1, QImage::Format_ARGB32_Premultiplied) {}

QCPPainter* LivePlotBuffer::startPainting() { return new QCPPainter(&_scratch); }

void LivePlotBuffer::draw(QCPPainter* painter) const {
    if (painter == nullptr || !painter->isActive()) {
        return;
    }
    if (_fill.alpha() != 0) {
        painter->fillRect(QRect(QPoint(0, 0), size()), _fill);
    }
    for (int i = 0; i < _plot->layerCount(); ++i) {
        painter->save();
        LayerDrawing::draw_layer(*_plot->layer(i), *painter);
        painter->restore();
    }
}

void LivePlotBuffer::clear(const QColor& color) { _fill = color; }

// Every layer is logical, the overlay layer (buffered by default) too, so
// that the plot needs a single buffer. The plot creates a buffer only where
// it has none yet, so the one put in place here is kept at every replot.
CurvePlot::CurvePlot(QWidget* parent, const QString& curve_layer) : QCustomPlot(parent) {
    QCPLayer* overlay = layer(QStringLiteral("overlay"));
    overlay->setMode(QCPLayer::lmLogical);
    addLayer(curve_layer, overlay, limAbove);
    layer(curve_layer)->setMode(QCPLayer::lmLogical);
    mPaintBuffers.clear();
    mPaintBuffers.append(
        QSharedPointer<QCPAbstractPaintBuffer>(new LivePlotBuffer(*this, viewport().size(), bufferDevicePixelRatio())));
}

}  // namespace halvex::app
