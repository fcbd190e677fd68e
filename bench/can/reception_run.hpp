// What both reception benchmarks share: numbered frames sent at a steady
// rate, the record of a run (when each frame left and arrived, and the
// receiving thread's CPU time at the first frame and the last), and the
// figures with their targets: no frame lost, the receiving thread under 5 %
// of one core, latency median and 99th percentile under 5 ms.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "can/codec/can_frame.hpp"

namespace halvex::can::bench {

using Clock = std::chrono::steady_clock;

// What a 250 kbit/s bus carries of extended 8-byte frames.
inline constexpr double FULL_LOAD_FRAMES_PER_SECOND = 1900.0;

// An extended 8-byte frame that carries n in its first four bytes.
inline CanFrame numbered_frame(std::uint32_t n) {
    CanFrame frame;
    frame.id = 0x0CFF0180;
    frame.dlc = 8;
    for (int i = 0; i < 4; ++i) {
        frame.data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    return frame;
}

inline std::uint32_t sequence_of(const CanFrame& frame) {
    return static_cast<std::uint32_t>(frame.data[0]) | (static_cast<std::uint32_t>(frame.data[1]) << 8) |
           (static_cast<std::uint32_t>(frame.data[2]) << 16) | (static_cast<std::uint32_t>(frame.data[3]) << 24);
}

inline double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

// Cpu is what the receiving thread samples of its CPU time.
template <typename Cpu>
struct Run {
    explicit Run(std::uint32_t frames) : total(frames), sent(frames), received(frames) {}

    const std::uint32_t total;
    std::vector<Clock::time_point> sent;      // just before each frame left
    std::vector<Clock::time_point> received;  // in the receiver
    std::atomic<std::uint32_t> count{0};
    std::atomic<std::uint32_t> out_of_order{0};
    Cpu first_cpu{};
    Cpu last_cpu{};
    Clock::time_point first_wall;
    Clock::time_point last_wall;

    // In the receiver; sample_cpu() reads the receiving thread's CPU time.
    template <typename SampleCpu>
    void receive(const CanFrame& frame, SampleCpu sample_cpu) {
        const auto now = Clock::now();
        const std::uint32_t n = sequence_of(frame);
        if (n != count.fetch_add(1) || n >= total) {
            out_of_order.fetch_add(1);
            return;
        }
        received[n] = now;
        if (n == 0) {
            first_cpu = sample_cpu();
            first_wall = now;
        } else if (n == total - 1) {
            last_cpu = sample_cpu();
            last_wall = now;
        }
    }

    // Sends frame n through send(n) at its time in a steady stream.
    void play(double frames_per_second, const std::function<void(std::uint32_t)>& send) {
        const auto period = std::chrono::duration<double>(1.0 / frames_per_second);
        const auto start = Clock::now();
        for (std::uint32_t n = 0; n < total; ++n) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * n));
            send(n);
        }
    }

    void wait_for_the_last() const {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (count.load() < total && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    [[nodiscard]] bool complete() const { return count.load() == total && out_of_order.load() == 0; }
    [[nodiscard]] double wall_seconds() const { return std::chrono::duration<double>(last_wall - first_wall).count(); }
    // Of one core over the run.
    [[nodiscard]] double percent_of_wall(double cpu_seconds) const {
        const double wall = wall_seconds();
        return wall > 0 ? 100.0 * cpu_seconds / wall : 100.0;
    }
    // The same, counting all of it when frames were lost.
    [[nodiscard]] double percent_if_complete(double cpu_seconds) const {
        return complete() ? percent_of_wall(cpu_seconds) : 100.0;
    }

    // Prints the figures, the receiving thread's CPU through print_cpu;
    // returns whether every target was met.
    bool report(double thread_cpu_percent, const std::function<void()>& print_cpu) const {
        const std::uint32_t got = count.load();
        std::vector<double> latencies_ms;
        for (std::uint32_t n = 0; n < std::min(got, total); ++n) {
            latencies_ms.push_back(std::chrono::duration<double, std::milli>(received[n] - sent[n]).count());
        }
        if (latencies_ms.empty()) {
            latencies_ms.push_back(1e9);
        }
        const double median = percentile(latencies_ms, 0.5);
        const double p99 = percentile(latencies_ms, 0.99);
        std::printf("frames sent %u, received %u, out of order %u\n", total, got, out_of_order.load());
        print_cpu();
        std::printf("latency ms: median %.3f, p99 %.3f, max %.3f\n", median, p99, percentile(latencies_ms, 1.0));
        const bool met = complete() && thread_cpu_percent < 5.0 && median < 5.0 && p99 < 5.0;
        std::printf("%s\n", met ? "all targets met" : "TARGET MISSED");
        return met;
    }
};

}  // namespace halvex::can::bench
