// The plot's paint buffers. QCustomPlot keeps a pixmap as large as the plot
// for each group of layers; the curve editor's plot keeps one, for axes, grid
// and title, and draws the curve layer on top straight onto the widget at
// each paint. A drag step then draws the curve once, instead of clearing and
// drawing a second full-size pixmap and blending it over the first.
#pragma once

#include <QImage>

#include <qcustomplot.h>

namespace halvex::app {

// Keeps no pixels of its layer: draws it at each paint of the plot.
class LiveLayerBuffer final : public QCPAbstractPaintBuffer {
public:
    LiveLayerBuffer(QCPLayer& layer, const QSize& size, double device_pixel_ratio);

    // The plot draws each layer into its buffer when it replots; this buffer
    // gives it a single pixel to draw into, as the drawing that counts
    // happens at the paint.
    QCPPainter* startPainting() override;
    void draw(QCPPainter* painter) const override;
    void clear(const QColor& color) override;

protected:
    void reallocateBuffer() override {}

private:
    QCPLayer* _layer;
    QColor _fill = Qt::transparent;
    QImage _scratch;
};

// A plot with a buffered layer named curve_layer on top of all others, drawn
// through a LiveLayerBuffer; the layers beneath share one pixmap.
class CurvePlot final : public QCustomPlot {
public:
    // A change to the curve layer alone then needs only a paint of the plot,
    // not the layer's replot.
    CurvePlot(QWidget* parent, const QString& curve_layer);
};

}  // namespace halvex::app
