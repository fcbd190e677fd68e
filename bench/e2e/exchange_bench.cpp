// The window's exchanges end to end, each beside its protocol floor measured
// in the same run, and the CPU the connected window uses while idle. The
// simulated controller runs as a separate halvex-sim process so that the CPU
// figures are the host's alone.
//
// Floors (what no host could beat on this bus):
//   START: the 250 ms of the J1939-81 address claim, plus the time from the
//          request to the controller's complete answer;
//   WRITE: from the write's send to the controller's complete status answer,
//          plus request to complete answer for the read-back.
// The transport parts are measured with a bare access point polled every
// millisecond, on the same simulator, between the window's runs.
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/base_sink.h>

#include "app/window/config_window.hpp"
#include "console/logger.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "support/example_record.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using halvex::protocol::CanSettingsMsg;
using halvex::protocol::TestPointCan;

constexpr double ADDRESS_CLAIM_MS = 250.0;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Notes when each log line is first written after a reset.
class LineClock final : public spdlog::sinks::base_sink<std::mutex> {
public:
    void reset() {
        std::scoped_lock guard(mutex_);
        _seen.clear();
    }
    std::optional<Clock::time_point> seen(const std::string& text) {
        std::scoped_lock guard(mutex_);
        const auto found = _seen.find(text);
        return found == _seen.end() ? std::nullopt : std::optional(found->second);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        _seen.emplace(std::string(msg.payload.data(), msg.payload.size()), Clock::now());
    }
    void flush_() override {}

private:
    std::map<std::string, Clock::time_point> _seen;
};

// halvex-sim as a child process, and the link path it reports.
class SimulatorProcess {
public:
    SimulatorProcess() {
        _process.start(QStringLiteral(HALVEX_SIM_PATH), {});
        _process.waitForStarted(10000);
        const auto until = Clock::now() + 20s;
        while (_link.empty() && Clock::now() < until) {
            _process.waitForReadyRead(100);
            _errors += _process.readAllStandardError().toStdString();
            const auto arrow = _errors.find(" -> ");
            const auto start = _errors.find("halvex-sim: ");
            if (arrow != std::string::npos && start != std::string::npos) {
                _link = _errors.substr(start + 12, arrow - start - 12);
            }
        }
    }
    ~SimulatorProcess() {
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    [[nodiscard]] const std::string& link() const { return _link; }

private:
    QProcess _process;
    std::string _errors;
    std::string _link;
};

struct Rig {
    SimulatorProcess simulator;
    std::shared_ptr<LineClock> line_clock = std::make_shared<LineClock>();
    std::unique_ptr<halvex::app::ConfigWindow> window;

    Rig() {
        halvex::console::window_logger()->sinks().push_back(line_clock);
        window = std::make_unique<halvex::app::ConfigWindow>([this] {
            return std::vector<halvex::console::PortInfo>{{simulator.link(), "Simulated CAN adapter"}};
        });
        window->window()->show();
        static_cast<void>(QTest::qWaitForWindowExposed(window->window()));
    }
};

// Made in main after the application object and gone before it, so that the
// simulator process is ended while Qt can still end it.
std::unique_ptr<Rig> the_rig;

Rig& rig() { return *the_rig; }

// Clicks and returns the time until the line was logged.
std::optional<double> click_until_logged(QPushButton* button, const std::string& line,
                                         Clock::time_point* clicked_at = nullptr) {
    rig().line_clock->reset();
    const auto clicked = Clock::now();
    if (clicked_at != nullptr) {
        *clicked_at = clicked;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    const auto seen = rig().line_clock->seen(line);
    if (!seen) {
        return std::nullopt;
    }
    return ms_between(clicked, *seen);
}

// Time from send to the first settings message in the buffer, polled every millisecond.
std::optional<double> answer_time(TestPointCan& access_point, const std::function<void()>& send) {
    access_point.clear_rx_messages();
    const auto sent = Clock::now();
    send();
    while (Clock::now() - sent < 3s) {
        if (!access_point.get_rx_messages_with_broadcast_pgn(CanSettingsMsg::PGN).empty()) {
            return ms_between(sent, Clock::now());
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

double read_transport_ms(TestPointCan& access_point) {
    return answer_time(access_point,
                       [&] {
                           access_point.send_pgn_request(CanSettingsMsg::PGN,
                                                         halvex::app::ConfigWindow::FAN_CONTROLLER_ADDRESS);
                       })
        .value_or(-1.0);
}

double write_transport_ms(TestPointCan& access_point) {
    const auto payload = [] {
        CanSettingsMsg message(halvex::testing::example_record());
        message.serialize();
        return message.data;
    }();
    const auto status = answer_time(access_point, [&] { access_point.send_message(CanSettingsMsg::PGN, payload); });
    return status ? *status + read_transport_ms(access_point) : -1.0;
}

// The floor's transport part, with the window disconnected so that only one
// host claims address 176.
double measure_floor_transport(bool write) {
    TestPointCan access_point(halvex::app::CAN_INTERFACE, rig().simulator.link());
    const double transport = write ? write_transport_ms(access_point) : read_transport_ms(access_point);
    access_point.stop();
    return transport;
}

void report(benchmark::State& state, double total, double floor, int runs) {
    state.counters["total_ms"] = total / runs;
    state.counters["floor_ms"] = floor / runs;
    state.counters["overhead_ms"] = (total - floor) / runs;
}

void BM_StartToConfigurationRead(benchmark::State& state) {
    auto& window = *rig().window;
    double total = 0.0;
    double floor = 0.0;
    double opened = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const double transport = measure_floor_transport(false);
        Clock::time_point clicked;
        const auto elapsed =
            click_until_logged(window.start_stop_button(), "Configuration read successfully", &clicked);
        const auto open_seen = rig().line_clock->seen("CAN interface opened");
        if (!elapsed || !open_seen || transport < 0) {
            state.SkipWithError("no configuration read");
            return;
        }
        state.SetIterationTime(*elapsed / 1000.0);
        total += *elapsed;
        floor += ADDRESS_CLAIM_MS + transport;
        // Adapter opening and address claim, beside the claim's 250 ms.
        opened += ms_between(clicked, *open_seen);
        ++runs;
        QTest::mouseClick(window.start_stop_button(), Qt::LeftButton);  // STOP, not timed
    }
    report(state, total, floor, runs);
    state.counters["open_and_claim_ms"] = opened / runs;
}
BENCHMARK(BM_StartToConfigurationRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_WriteToVerified(benchmark::State& state) {
    auto& window = *rig().window;
    double total = 0.0;
    double floor = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const double transport = measure_floor_transport(true);
        QTest::mouseClick(window.start_stop_button(), Qt::LeftButton);  // START, not timed
        const auto elapsed =
            click_until_logged(window.write_button(), "Configuration written and verified successfully");
        QTest::mouseClick(window.start_stop_button(), Qt::LeftButton);  // STOP, not timed
        if (!elapsed || transport < 0) {
            state.SkipWithError("write not verified");
            return;
        }
        state.SetIterationTime(*elapsed / 1000.0);
        total += *elapsed;
        floor += transport;
        ++runs;
    }
    report(state, total, floor, runs);
}
BENCHMARK(BM_WriteToVerified)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The window connected and left alone: the event loop, the adapter's port
// thread and the stack's timers are all that run.
void BM_IdleWhileConnected(benchmark::State& state) {
    auto& window = *rig().window;
    QTest::mouseClick(window.start_stop_button(), Qt::LeftButton);
    if (!window.is_running()) {
        state.SkipWithError("not connected");
        return;
    }
    QTest::qWait(500);
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        const auto wall_before = Clock::now();
        QTest::qWait(5000);
        cpu += process_cpu_seconds() - cpu_before;
        wall += ms_between(wall_before, Clock::now()) / 1000.0;
        state.SetIterationTime(5.0);
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    QTest::mouseClick(window.start_stop_button(), Qt::LeftButton);
}
BENCHMARK(BM_IdleWhileConnected)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    halvex::console::window_logger()->set_level(spdlog::level::info);  // no per-poll debug lines on the console
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    the_rig = std::make_unique<Rig>();
    benchmark::RunSpecifiedBenchmarks();
    the_rig.reset();
    benchmark::Shutdown();
    return 0;
}
