// The start-up cost of the logo: Lanczos shrinking of the shipped image.
// Run: build/<preset>/bench/app/halvex_logo_bench
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include "app/assets.hpp"
#include "app/lanczos.hpp"

namespace {

void BM_LogoShrink(benchmark::State& state) {
    const QImage logo(QString::fromStdString(halvex::app::logo_path().string()));
    if (logo.isNull()) {
        state.SkipWithError("no logo");
        return;
    }
    const QSize size = halvex::app::shrunk_to_fit(logo.size(), {480, 120});
    for (auto _ : state) {
        benchmark::DoNotOptimize(halvex::app::lanczos_resize(logo, size));
    }
}
BENCHMARK(BM_LogoShrink)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
