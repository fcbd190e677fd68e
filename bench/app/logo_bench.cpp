// The start-up cost of the logo: decoding the shipped image and shrinking it
// with Lanczos to the physical pixels of the logo's box at a screen's device
// pixel ratio (the argument, in percent). Runs on a worker thread while the
// window is built.
// Run: build/<preset>/bench/app/halvex_logo_bench
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include "app/look/assets.hpp"
#include "app/window/config_window.hpp"

namespace {

void BM_LogoPrepare(benchmark::State& state) {
    if (QImage(QString::fromStdString(halvex::app::logo_path().string())).isNull()) {
        state.SkipWithError("no logo");
        return;
    }
    const double ratio = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(halvex::app::load_logo(ratio));
    }
}
BENCHMARK(BM_LogoPrepare)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // No display is needed to decode and shrink an image: the benchmark runs
    // on a build machine or in CI as it does on a desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
