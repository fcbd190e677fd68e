// How long the configuration file and the CAN settings file take to be
// decided (taken or refused), for the hardest files within their size
// limits. Target: every one under 0.1 s, so that no file a user or a script
// hands the programs can tie up the processor.
#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#include "protocol/access_point/can_settings_file.hpp"
#include "protocol/config_file/config_file.hpp"
#include "support/example_config_file.hpp"

namespace {

using halvex::protocol::CONFIG_FILE_MAX_BYTES;
using halvex::protocol::MAX_SETTINGS_FILE_BYTES;

const std::string& EXAMPLE = halvex::testing::EXAMPLE_CONFIG_FILE;

// Whole lines of row until the next would pass limit.
std::string filled(std::string text, const std::string& row, std::size_t limit) {
    while (text.size() + row.size() <= limit) {
        text += row;
    }
    return text;
}

// Levels of two aliases each, as many as fit: each level doubles what the
// file stands for.
std::string alias_levels(std::size_t limit) {
    std::string text = "l0: &l0 [x, x]\n";
    for (int i = 1;; ++i) {
        const std::string before = std::to_string(i - 1);
        const std::string row =
            "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + before + ", *l" + before + "]\n";
        if (text.size() + row.size() > limit) {
            return text;
        }
        text += row;
    }
}

std::string flat_list(std::size_t limit) { return filled("x: [", "0, ", limit - 2) + "]\n"; }

std::string deep_blocks(std::size_t limit) {
    std::string text = "x:\n";
    for (std::size_t depth = 1; text.size() + depth * 2 + 2 <= limit; ++depth) {
        text += std::string(depth * 2, ' ') + "-\n";
    }
    return text;
}

void decide(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(halvex::protocol::read_config_file(text, "bench.yaml"));
        } catch (const halvex::protocol::ConfigFileError&) {
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void decide_settings(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        if (const auto settings = halvex::protocol::parse_can_settings(text)) {
            try {
                benchmark::DoNotOptimize(halvex::protocol::settings_for_system(*settings, "Linux"));
            } catch (const std::exception&) {
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const std::size_t LIMIT = CONFIG_FILE_MAX_BYTES;

BENCHMARK_CAPTURE(decide, example, EXAMPLE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide, comments_to_the_limit, filled(EXAMPLE, "# a comment of some length\n", LIMIT))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide, alias_levels_to_the_limit, alias_levels(LIMIT))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide, flat_list_to_the_limit, EXAMPLE + flat_list(LIMIT - EXAMPLE.size()))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide, deep_blocks_to_the_limit, EXAMPLE + deep_blocks(LIMIT - EXAMPLE.size()))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide, one_long_unknown_key, EXAMPLE + std::string(LIMIT - EXAMPLE.size() - 4, 'k') + ": 1\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide_settings, settings_flat_list_to_the_limit,
                  "Linux: {interface: slcan, channel: a}\n" + flat_list(MAX_SETTINGS_FILE_BYTES - 40))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide_settings, settings_alias_levels_to_the_limit, alias_levels(MAX_SETTINGS_FILE_BYTES))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decide_settings, settings_comments_to_the_limit,
                  filled("Linux: {interface: slcan, channel: a}\n", "# a comment of some length\n",
                         MAX_SETTINGS_FILE_BYTES))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
