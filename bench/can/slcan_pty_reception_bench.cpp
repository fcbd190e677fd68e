// Reception over a pseudo-terminal at full bus load: a writer thread plays the
// adapter, sending extended 8-byte frames at the rate a 250 kbit/s bus carries
// (about 1,900 per second) for a while (10 s unless given in seconds as the
// first argument; a second argument sets another rate in frames per second).
// Reports lost or reordered frames, the CPU time of the port thread over the
// run (CLOCK_THREAD_CPUTIME_ID and RUSAGE_THREAD read in its receiver
// callback), and the latency from just before the write of a frame's bytes on
// the master to the receiver's callback.
//
// Targets: no frame lost, port thread under 5 % of one core, latency median
// and 99th percentile under 5 ms. Exit status 1 when a target is missed.
#include <QCoreApplication>

#include <sys/resource.h>

#include <ctime>
#include <string>

#include "can/codec/slcan_codec.hpp"
#include "can/drivers/slcan_bus.hpp"
#include "can/pty_pair.hpp"
#include "reception_run.hpp"

namespace {

using namespace halvex::can;
using namespace halvex::can::bench;

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// CPU time of the calling thread: the precise total, and its split into user
// and system time (which the kernel apportions by ticks).
struct ThreadCpu {
    double total = 0;
    double user = 0;
    double system = 0;

    static ThreadCpu now() {
        timespec clock{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &clock);
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return {static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) * 1e-9,
                seconds_of(usage.ru_utime), seconds_of(usage.ru_stime)};
    }
};

bool report(const Run<ThreadCpu>& run) {
    const double cpu_percent = run.percent_if_complete(run.last_cpu.total - run.first_cpu.total);
    return run.report(cpu_percent, [&] {
        std::printf("port thread CPU: %.2f %% of one core over %.1f s (user %.2f %%, system %.2f %%)\n", cpu_percent,
                    run.wall_seconds(), run.percent_of_wall(run.last_cpu.user - run.first_cpu.user),
                    run.percent_of_wall(run.last_cpu.system - run.first_cpu.system));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::stod(argv[1]) : 10.0;
    const double frames_per_second = argc > 2 ? std::stod(argv[2]) : FULL_LOAD_FRAMES_PER_SECOND;

    testing::PtyPair pty;
    auto bus = SlcanBus::open(pty.slave_path(), 250000);
    pty.read_bytes(7);  // the open sequence

    Run<ThreadCpu> run(static_cast<std::uint32_t>(seconds * frames_per_second));
    bus->set_receiver([&run](const CanFrame& frame) { run.receive(frame, &ThreadCpu::now); });
    // The adapter's side: the time just before the write of the frame's bytes.
    run.play(frames_per_second, [&](std::uint32_t n) {
        const std::string line = slcan::encode_frame(numbered_frame(n));
        run.sent[n] = Clock::now();
        pty.write(line);
    });
    run.wait_for_the_last();
    bus->shutdown();
    return report(run) ? 0 : 1;
}
