// Cost of one drag step on the curve editor: a mouse move on the plot until
// the plot has been repainted, on the offscreen platform; and its two parts.
// Run: build/<preset>/bench/app/halvex_drag_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include "app/curve/curve_frame.hpp"

namespace {

using halvex::app::CurveFrame;

QPoint pixel_of(const CurveFrame& curve, double voltage, double power) {
    return QPointF(curve.fig->xAxis->coordToPixel(voltage), curve.fig->yAxis->coordToPixel(power)).toPoint();
}

// Counts the paint events of the plot widget, to show that each step repaints.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// The editor at the size the benchmark's arguments give (by default the size
// it has in the window of 1280 x 900: 692 x 526), shown and laid out.
bool show_editor(CurveFrame& curve, benchmark::State& state) {
    curve.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    curve.show();
    if (!QTest::qWaitForWindowExposed(&curve)) {
        state.SkipWithError("window not exposed");
        return false;
    }
    curve.fig->replot();
    return true;
}

void BM_DragStep(benchmark::State& state) {
    CurveFrame curve(nullptr);
    if (!show_editor(curve, state)) {
        return;
    }
    PaintCounter counter;
    curve.fig->installEventFilter(&counter);
    QTest::mousePress(curve.fig, Qt::LeftButton, {}, pixel_of(curve, 2.5, 0.0));
    bool right = false;
    for (auto _ : state) {
        // Alternate between two targets so that every move changes the point.
        right = !right;
        const int painted = counter.paints;
        QTest::mouseMove(curve.fig, pixel_of(curve, right ? 3.0 : 2.0, right ? 70.0 : 30.0));
        // Qt paces widget repaints to the screen, a few ms apart: sleep in the
        // event loop until the plot has been painted. The CPU time is the cost
        // of the step; the real time also holds that pacing.
        QElapsedTimer waited;
        waited.start();
        while (counter.paints == painted && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (counter.paints == painted) {
            state.SkipWithError("the plot was not repainted");
            break;
        }
    }
    QTest::mouseRelease(curve.fig, Qt::LeftButton, {}, pixel_of(curve, 2.0, 30.0));
    state.counters["paints_per_step"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}
// The plot's size in the window, and a larger one for a maximised window.
BENCHMARK(BM_DragStep)
    ->Args({692, 526})
    ->Args({900, 600})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A replot of the plot, which the curve layer's replot now is: layout, ticks
// and the layers drawn into a single pixel. The plot draws its layers at each
// paint, so the drawing of a drag step is BM_PlotRepaint; a drag step needs
// no replot.
void BM_CurveLayerDraw(benchmark::State& state) {
    CurveFrame curve(nullptr);
    if (!show_editor(curve, state)) {
        return;
    }
    curve.set_points({{0.0, 0.0}, {1.25, 60.0}, {2.5, 20.0}, {3.75, 90.0}, {5.0, 100.0}});
    for (auto _ : state) {
        curve.fig->layer(QStringLiteral("curve"))->replot();
    }
}
BENCHMARK(BM_CurveLayerDraw)->Args({692, 526})->Unit(benchmark::kMillisecond);

void BM_PlotRepaint(benchmark::State& state) {
    CurveFrame curve(nullptr);
    if (!show_editor(curve, state)) {
        return;
    }
    for (auto _ : state) {
        curve.fig->repaint();
    }
}
BENCHMARK(BM_PlotRepaint)->Args({692, 526})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
