// The plot's paint buffer. QCustomPlot draws its layers into pixmaps as large
// as the plot and copies those onto the widget at each paint; the curve
// editor's plot keeps no such pixmap and draws its layers straight onto the
// widget instead, whose backing store already holds every pixel. A drag step
// then draws the plot once, instead of clearing and drawing a full-size
// pixmap of the curve and blending it over another one of the axes.
#pragma once

#include <QImage>

#include <qcustomplot.h>

namespace halvex::app {

// Keeps no pixels: draws every layer of its plot at each paint.
class LivePlotBuffer final : public QCPAbstractPaintBuffer {
public:
    LivePlotBuffer(const QCustomPlot& plot, const QSize& size, double device_pixel_ratio);

    // The plot draws its layers into its buffer when it replots; this buffer
    // gives it a single pixel to draw into, as the drawing that counts
    // happens at the paint.
    QCPPainter* startPainting() override;
    void draw(QCPPainter* painter) const override;
    void clear(const QColor& color) override;

protected:
    void reallocateBuffer() override {}

private:
    const QCustomPlot* _plot;
    QColor _fill = Qt::transparent;
    QImage _scratch;
};

// A plot with a layer named curve_layer on top of all others, and one
// LivePlotBuffer for all layers: a change to any of them needs only a paint
// of the plot, not a replot, unless it changes the layout.
class CurvePlot final : public QCustomPlot {
public:
    CurvePlot(QWidget* parent, const QString& curve_layer);
};

}  // namespace halvex::app
