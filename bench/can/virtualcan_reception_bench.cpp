// Reception through Qt's virtual CAN bus at full bus load: a second
// virtualcan node in this process sends extended 8-byte frames at the rate a
// 250 kbit/s bus carries (about 1,900 per second) for a while (10 s unless
// given in seconds as the first argument; a second argument sets another rate
// in frames per second) through this process's loopback server. Reports lost
// or reordered frames, the CPU time of the receiving bus's device thread over
// the run (CLOCK_THREAD_CPUTIME_ID read in its receiver callback), the whole
// process's CPU time (sender, server and receiver together), and the latency
// from just before send() to the receiver's callback.
//
// Targets, as for the SLCAN adapter: no frame lost, device thread under 5 % of
// one core, latency median and 99th percentile under 5 ms. Exit status 1 when
// a target is missed.
#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "can/qt_canbus_bus.hpp"
#include "support/virtualcan_channel.hpp"

namespace {

using namespace halvex::can;
using Clock = std::chrono::steady_clock;

constexpr double FULL_LOAD_FRAMES_PER_SECOND = 1900.0;

double thread_cpu_seconds() {
    timespec clock{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &clock);
    return static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) * 1e-9;
}

double process_cpu_seconds() {
    timespec clock{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &clock);
    return static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) * 1e-9;
}

std::uint32_t sequence_of(const CanFrame& frame) {
    return static_cast<std::uint32_t>(frame.data[0]) | (static_cast<std::uint32_t>(frame.data[1]) << 8) |
           (static_cast<std::uint32_t>(frame.data[2]) << 16) | (static_cast<std::uint32_t>(frame.data[3]) << 24);
}

CanFrame numbered_frame(std::uint32_t n) {
    CanFrame frame;
    frame.id = 0x0CFF0180;
    frame.dlc = 8;
    for (int i = 0; i < 4; ++i) {
        frame.data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    return frame;
}

struct Run {
    std::vector<Clock::time_point> sent;      // just before each send()
    std::vector<Clock::time_point> received;  // in the receiver
    std::atomic<std::uint32_t> count{0};
    std::atomic<std::uint32_t> out_of_order{0};
    double first_cpu = 0;
    double last_cpu = 0;
    double first_process_cpu = 0;
    double last_process_cpu = 0;
    Clock::time_point first_wall;
    Clock::time_point last_wall;
};

void receive(Run& run, const CanFrame& frame, std::uint32_t total) {
    const auto now = Clock::now();
    const std::uint32_t n = sequence_of(frame);
    const std::uint32_t expected = run.count.fetch_add(1);
    if (n != expected || n >= total) {
        run.out_of_order.fetch_add(1);
        return;
    }
    run.received[n] = now;
    if (n == 0) {
        run.first_cpu = thread_cpu_seconds();
        run.first_process_cpu = process_cpu_seconds();
        run.first_wall = now;
    } else if (n == total - 1) {
        run.last_cpu = thread_cpu_seconds();
        run.last_process_cpu = process_cpu_seconds();
        run.last_wall = now;
    }
}

void play_sender(Bus& sender, Run& run, std::uint32_t total, double frames_per_second) {
    const auto period = std::chrono::duration<double>(1.0 / frames_per_second);
    const auto start = Clock::now();
    for (std::uint32_t n = 0; n < total; ++n) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * n));
        run.sent[n] = Clock::now();
        sender.send(numbered_frame(n));
    }
}

double percentile_ms(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

// Prints the figures; returns whether every target was met.
bool report(const Run& run, std::uint32_t total) {
    const std::uint32_t got = run.count.load();
    const bool complete = got == total && run.out_of_order.load() == 0;
    std::vector<double> latencies_ms;
    for (std::uint32_t n = 0; n < std::min(got, total); ++n) {
        latencies_ms.push_back(std::chrono::duration<double, std::milli>(run.received[n] - run.sent[n]).count());
    }
    if (latencies_ms.empty()) {
        latencies_ms.push_back(1e9);
    }
    const double wall = std::chrono::duration<double>(run.last_wall - run.first_wall).count();
    const auto percent_of_wall = [wall](double cpu) { return wall > 0 ? 100.0 * cpu / wall : 100.0; };
    const double cpu_percent = complete ? percent_of_wall(run.last_cpu - run.first_cpu) : 100.0;
    const double process_percent = complete ? percent_of_wall(run.last_process_cpu - run.first_process_cpu) : 100.0;
    const double median = percentile_ms(latencies_ms, 0.5);
    const double p99 = percentile_ms(latencies_ms, 0.99);

    std::printf("frames sent %u, received %u, out of order %u\n", total, got, run.out_of_order.load());
    std::printf("device thread CPU: %.2f %% of one core over %.1f s; whole process %.2f %%\n", cpu_percent, wall,
                process_percent);
    std::printf("latency ms: median %.3f, p99 %.3f, max %.3f\n", median, p99, percentile_ms(latencies_ms, 1.0));
    const bool met = complete && cpu_percent < 5.0 && median < 5.0 && p99 < 5.0;
    std::printf("%s\n", met ? "all targets met" : "TARGET MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10.0;
    const double frames_per_second = argc > 2 ? std::stod(argv[2]) : FULL_LOAD_FRAMES_PER_SECOND;
    const auto total = static_cast<std::uint32_t>(seconds * frames_per_second);

    const std::string channel = halvex::testing::process_virtualcan_channel();
    auto receiver = QtCanBus::open("virtualcan", channel, 250000);
    auto sender = QtCanBus::open("virtualcan", channel, 250000);
    // The server takes a new client's subscription a moment after it connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    Run run;
    run.sent.resize(total);
    run.received.resize(total);
    receiver->set_receiver([&run, total](const CanFrame& frame) { receive(run, frame, total); });
    play_sender(*sender, run, total, frames_per_second);

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (run.count.load() < total && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sender->shutdown();
    receiver->shutdown();
    return report(run, total) ? 0 : 1;
}
