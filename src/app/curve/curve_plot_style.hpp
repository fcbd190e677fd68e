// Look of the curve editor's plot: axes, ticks, grid and title.
#pragma once

#include <QColor>
#include <QFont>

#include <qcustomplot.h>

namespace halvex::app {

// A fixed tick step with a chosen number of unlabelled sub-ticks between
// major ticks.
class SubTickedFixedTicker final : public QCPAxisTickerFixed {
public:
    SubTickedFixedTicker(double tick_step, int sub_ticks);

protected:
    int getSubTickCount(double tick_step) override;

private:
    int _sub_ticks;
};

// Pixels for a length given in points at the figure's resolution.
double points_to_px(double points);
// A font of the given size in points at the figure's resolution.
QFont plot_font(double points, bool bold = false);
// colour with the given opacity (0..1).
QColor with_opacity(const QColor& colour, double opacity);

void style_axes(QCustomPlot& plot);
QCPTextElement* add_title(QCustomPlot& plot);

// The title's text broken into lines at blanks so that each line fits within
// width_px; one line when it fits.
QString wrapped_title(const QFont& font, int width_px);

}  // namespace halvex::app
