// SLCAN decoding and encoding throughput on one core. A 250 kbit/s bus carries
// at most about 1,900 extended 8-byte frames per second; decoding should keep
// up with at least 100 times that.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "can/codec/slcan_codec.hpp"
#include "can/codec/slcan_line_reader.hpp"

namespace {

using namespace halvex::can;

constexpr int FRAMES_PER_STREAM = 1000;

CanFrame frame_number(int n) {
    CanFrame frame;
    frame.id = 0x18FF0000U | static_cast<std::uint32_t>(n & 0xFFFF);
    frame.dlc = 8;
    for (std::uint8_t i = 0; i < 8; ++i) {
        frame.data[i] = static_cast<std::uint8_t>(n + i);
    }
    return frame;
}

// What an adapter sends at full load: extended 8-byte frames, every other one
// with a timestamp, with a transmit acknowledgement now and then.
std::string adapter_stream() {
    std::string stream;
    for (int n = 0; n < FRAMES_PER_STREAM; ++n) {
        std::string line = slcan::encode_frame(frame_number(n));
        if (n % 2 == 1) {
            line.insert(line.size() - 1, "1A2B");
        }
        stream += line;
        if (n % 50 == 0) {
            stream += "z\r";
        }
    }
    return stream;
}

void decode_in_chunks(benchmark::State& state) {
    const std::string stream = adapter_stream();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    slcan::LineReader reader;
    std::vector<slcan::Reply> replies;
    replies.reserve(FRAMES_PER_STREAM * 2);
    for (auto _ : state) {
        replies.clear();
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            reader.feed(std::string_view(stream).substr(at, chunk), replies);
        }
        benchmark::DoNotOptimize(replies.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES_PER_STREAM);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
    state.counters["multiple_of_1900_frames_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * FRAMES_PER_STREAM) / 1900.0, benchmark::Counter::kIsRate);
}
// Chunk sizes: one byte per read, a typical USB packet, one large read.
BENCHMARK(decode_in_chunks)->Arg(1)->Arg(64)->Arg(1 << 16);

void encode_frames(benchmark::State& state) {
    const CanFrame frame = frame_number(7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(slcan::encode_frame(frame));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(encode_frames);

}  // namespace

BENCHMARK_MAIN();
