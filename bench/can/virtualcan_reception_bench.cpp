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

#include <ctime>
#include <string>

#include "can/drivers/qt_canbus_bus.hpp"
#include "reception_run.hpp"
#include "support/virtualcan_channel.hpp"

namespace {

using namespace halvex::can;
using namespace halvex::can::bench;

double cpu_seconds(clockid_t clock_id) {
    timespec clock{};
    ::clock_gettime(clock_id, &clock);
    return static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) * 1e-9;
}

// The receiving thread's CPU time, and the whole process's.
struct Cpu {
    double thread = 0;
    double process = 0;

    static Cpu now() { return {cpu_seconds(CLOCK_THREAD_CPUTIME_ID), cpu_seconds(CLOCK_PROCESS_CPUTIME_ID)}; }
};

bool report(const Run<Cpu>& run) {
    const double cpu_percent = run.percent_if_complete(run.last_cpu.thread - run.first_cpu.thread);
    const double process_percent = run.percent_if_complete(run.last_cpu.process - run.first_cpu.process);
    return run.report(cpu_percent, [&] {
        std::printf("device thread CPU: %.2f %% of one core over %.1f s; whole process %.2f %%\n", cpu_percent,
                    run.wall_seconds(), process_percent);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10.0;
    const double frames_per_second = argc > 2 ? std::stod(argv[2]) : FULL_LOAD_FRAMES_PER_SECOND;

    const std::string channel = halvex::testing::process_virtualcan_channel();
    auto receiver = QtCanBus::open("virtualcan", channel, 250000);
    auto sender = QtCanBus::open("virtualcan", channel, 250000);
    // The server takes a new client's subscription a moment after it connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    Run<Cpu> run(static_cast<std::uint32_t>(seconds * frames_per_second));
    receiver->set_receiver([&run](const CanFrame& frame) { run.receive(frame, &Cpu::now); });
    // The time just before send().
    run.play(frames_per_second, [&](std::uint32_t n) {
        run.sent[n] = Clock::now();
        sender->send(numbered_frame(n));
    });
    run.wait_for_the_last();
    sender->shutdown();
    receiver->shutdown();
    return report(run) ? 0 : 1;
}
