/*
 * Gives a QCustomPlot its look: labelled value axes at the bottom and left, bare border lines at
 * the top and right, and a title in a layout row of its own. Font sizes, tick lengths and the
 * grid's line width are kept in points and go through points_to_px, so they all scale with
 * PX_PER_PT. style_axes restyles the axes the plot already has, while add_title changes its
 * layout. wrapped_title only measures and returns text, so the caller has to put the result into
 * the title element.
 */
#include "app/curve/curve_plot_style.hpp"

#include <cmath>

#include "app/curve/curve_frame.hpp"
#include "app/look/app_config.hpp"

namespace halvex::app {

namespace {

constexpr double AXIS_LABEL_PT = 10;
constexpr double TICK_LABEL_PT = 10;
constexpr double TITLE_PT = 12;
constexpr double TITLE_GAP_PT = 20;
constexpr double GRID_WIDTH_PT = 0.5;
constexpr double MAJOR_TICK_PT = 3.5;
constexpr double MINOR_TICK_PT = 2.0;
// Majors every 1 V with minors every 0.1 V; every 20 % with minors every 10 %.
constexpr double X_TICK_STEP = 1.0;
constexpr int X_SUB_TICKS = 9;
constexpr double Y_TICK_STEP = 20.0;
constexpr int Y_SUB_TICKS = 1;
constexpr int RIGHT_MARGIN_PX = 40;

void style_value_axis(QCPAxis& axis, const QString& label, double max, QSharedPointer<QCPAxisTicker> ticker) {
    const QColor text(PLOT_TEXT_COLOR);
    axis.setRange(0.0, max);
    axis.setTicker(std::move(ticker));
    axis.setLabel(label);
    axis.setLabelFont(plot_font(AXIS_LABEL_PT, true));
    axis.setLabelColor(text);
    axis.setTickLabelFont(plot_font(TICK_LABEL_PT));
    axis.setTickLabelColor(text);
    axis.setTickPen(QPen(text));
    axis.setSubTickPen(QPen(Qt::black));
    axis.setBasePen(QPen(QColor(PLOT_GRID_COLOR)));
    // The first argument is the length inside the axis rect and the second the length outside, so
    // ticks point outwards only. Both are whole pixels, hence the rounding.
    axis.setTickLength(0, static_cast<int>(std::lround(points_to_px(MAJOR_TICK_PT))));
    axis.setSubTickLength(0, static_cast<int>(std::lround(points_to_px(MINOR_TICK_PT))));
    axis.grid()->setPen(QPen(QColor(PLOT_GRID_COLOR), points_to_px(GRID_WIDTH_PT), Qt::SolidLine));
    axis.grid()->setZeroLinePen(Qt::NoPen);
    axis.grid()->setSubGridVisible(false);
}

// The top and right borders: lines only.
void style_border_axis(QCPAxis& axis) {
    axis.setVisible(true);
    axis.setTicks(false);
    axis.setTickLabels(false);
    axis.setBasePen(QPen(QColor(PLOT_GRID_COLOR)));
    axis.grid()->setVisible(false);
}

}  // namespace

SubTickedFixedTicker::SubTickedFixedTicker(double tick_step, int sub_ticks) : _sub_ticks(sub_ticks) {
    setTickStep(tick_step);
    // ssNone keeps tick_step exactly as given; the other strategies may change it to suit the
    // visible range.
    setScaleStrategy(QCPAxisTickerFixed::ssNone);
}

// The step passed in is ignored. n sub-ticks cut a step into n + 1 parts: 9 cut 1 V into ten.
int SubTickedFixedTicker::getSubTickCount(double) { return _sub_ticks; }

double points_to_px(double points) { return points * PX_PER_PT; }

QFont plot_font(double points, bool bold) {
    QFont font;
    // A size in pixels, unlike one in points, does not vary with the screen's DPI.
    font.setPixelSize(static_cast<int>(std::lround(points_to_px(points))));
    font.setBold(bold);
    return font;
}

QColor with_opacity(const QColor& colour, double opacity) {
    QColor faded = colour;
    // Replaces the alpha that colour already had rather than multiplying it.
    faded.setAlphaF(static_cast<float>(opacity));
    return faded;
}

void style_axes(QCustomPlot& plot) {
    plot.setBackground(QColor(PLOT_FIG_COLOR));
    plot.axisRect()->setBackground(QColor(PLOT_BG_COLOR));
    style_value_axis(*plot.xAxis, QStringLiteral("Uin [V]"), AXIS_X_MAX,
                     QSharedPointer<QCPAxisTicker>(new SubTickedFixedTicker(X_TICK_STEP, X_SUB_TICKS)));
    style_value_axis(*plot.yAxis, QStringLiteral("Power [%]"), AXIS_Y_MAX,
                     QSharedPointer<QCPAxisTicker>(new SubTickedFixedTicker(Y_TICK_STEP, Y_SUB_TICKS)));
    style_border_axis(*plot.xAxis2);
    style_border_axis(*plot.yAxis2);
    // Room on the right for the last tick label and a little air, as on the left.
    plot.axisRect()->setMinimumMargins(QMargins(15, 15, RIGHT_MARGIN_PX, 15));
}

QCPTextElement* add_title(QCustomPlot& plot) {
    // The default axis rect occupies cell (0, 0); the new row moves it down and frees that cell,
    // so this must come before addElement. A second call would add a second title row.
    plot.plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(&plot, QString::fromUtf8(PLOT_TITLE), plot_font(TITLE_PT));
    title->setTextColor(QColor(PLOT_TEXT_COLOR));
    title->setMargins(QMargins(0, 8, 0, static_cast<int>(std::lround(points_to_px(TITLE_GAP_PT)))));
    plot.plotLayout()->addElement(0, 0, title);
    return title;
}

namespace {

QStringList greedy_lines(const QFontMetrics& metrics, const QStringList& words, int width_px) {
    QStringList lines;
    for (const QString& word : words) {
        // The joining blank counts towards the width. Words are not split, so one wider than
        // width_px gets a line to itself and sticks out.
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + QLatin1Char(' ') + word) <= width_px) {
            lines.back() += QLatin1Char(' ') + word;
        } else {
            lines.push_back(word);
        }
    }
    return lines;
}

}  // namespace

// As few lines as fit, and of even length: the narrowest width that needs no
// more lines than the full width does.
QString wrapped_title(const QFont& font, int width_px) {
    constexpr int STEP_PX = 4;
    const QFontMetrics metrics(font);
    const QStringList words = QString::fromUtf8(PLOT_TITLE).split(QLatin1Char(' '));
    const qsizetype count = greedy_lines(metrics, words, width_px).size();
    int narrowest = width_px;
    // With two lines at 300 px it tries 296, 292 and so on, and stops before the first width that
    // needs a third. The first condition keeps the tried width above zero when narrowing never
    // adds a line, as with a single word.
    while (narrowest > STEP_PX && greedy_lines(metrics, words, narrowest - STEP_PX).size() == count) {
        narrowest -= STEP_PX;
    }
    return greedy_lines(metrics, words, narrowest).join(QLatin1Char('\n'));
}

}  // namespace halvex::app
