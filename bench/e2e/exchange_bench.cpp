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
//
// Margins, each against its goal (printed at the end), taken from a trace of
// every frame on the host's bus (can/frame_trace.hpp) and the moment the
// window has the result on screen:
//   READ:  the configuration shown, after the controller's last packet
//          (goal 25 ms);
//   START: the first request sent, after the claim's 250 ms from the host's
//          address claim (goal 20 ms);
//   WRITE: the read-back shown, beyond the write's floor (goal 50 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/base_sink.h>

#include "app/window/config_window.hpp"
#include "can/bus/frame_trace.hpp"
#include "can/bus/wall_clock.hpp"
#include "can/codec/candump_log.hpp"
#include "can/drivers/adapter_drivers.hpp"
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
constexpr double READ_MARGIN_GOAL_MS = 25.0;
constexpr double FIRST_REQUEST_MARGIN_GOAL_MS = 20.0;
constexpr double WRITE_MARGIN_GOAL_MS = 50.0;

// Frames on the host's bus, by their 29-bit identifiers.
constexpr std::uint32_t HOST_ADDRESS_CLAIM_ID = 0x18EEFFB0;  // address claimed, from 176
constexpr std::uint32_t SETTINGS_REQUEST_ID = 0x18EA80B0;    // Request to 128 from 176
constexpr std::uint32_t TRANSPORT_DATA_FORMAT = 0xEB;        // TP.DT
constexpr std::uint8_t CONTROLLER_ADDRESS = 0x80;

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
    std::filesystem::path trace_path = std::filesystem::temp_directory_path() / "halvex_exchange_bench.log";
    std::unique_ptr<halvex::app::ConfigWindow> window;
    // Wall-clock seconds, as the trace's, when the window last showed a
    // configuration read and a write's read-back.
    double shown_at = 0.0;
    double written_at = 0.0;

    Rig() {
        halvex::console::window_logger()->sinks().push_back(line_clock);
        halvex::can::set_frame_trace(halvex::can::FrameTrace::create(trace_path));
        window = std::make_unique<halvex::app::ConfigWindow>([this] {
            return std::vector<halvex::console::PortInfo>{{simulator.link(), "Simulated CAN adapter"}};
        });
        // After the window's own handlers: the screen shows the result.
        QObject::connect(window->controller(), &halvex::app::DeviceController::configuration_read, window.get(),
                         [this] { shown_at = halvex::can::wall_clock_seconds(); });
        QObject::connect(window->controller(), &halvex::app::DeviceController::written, window.get(),
                         [this] { written_at = halvex::can::wall_clock_seconds(); });
        window->window()->show();
        static_cast<void>(QTest::qWaitForWindowExposed(window->window()));
    }
    ~Rig() {
        window.reset();
        halvex::can::set_frame_trace(nullptr);
        std::filesystem::remove(trace_path);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
};

// Made in main after the application object and gone before it, so that the
// simulator process is ended while Qt can still end it.
std::unique_ptr<Rig> the_rig;

Rig& rig() { return *the_rig; }

// Runs the event loop until the window's controller has ended its command.
void wait_for_command() {
    const halvex::app::DeviceController& controller = *rig().window->controller();
    if (!controller.is_busy()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(&controller, &halvex::app::DeviceController::command_finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    wait_for_command();
}

// The trace's frames since a wall-clock moment.
std::vector<halvex::can::CandumpRecord> traced_since(double since) {
    std::vector<halvex::can::CandumpRecord> records;
    std::ifstream file(rig().trace_path);
    for (std::string line; std::getline(file, line);) {
        if (auto record = halvex::can::parse_candump_line(line); record && record->timestamp >= since) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

bool from_controller_transport_data(const halvex::can::CanFrame& frame) {
    return ((frame.id >> 16) & 0xFF) == TRANSPORT_DATA_FORMAT && (frame.id & 0xFF) == CONTROLLER_ADDRESS;
}

// The last of the controller's transport packets before until; none without one.
std::optional<double> last_controller_packet(const std::vector<halvex::can::CandumpRecord>& records, double until) {
    std::optional<double> last;
    for (const auto& record : records) {
        if (record.timestamp <= until && from_controller_transport_data(record.frame)) {
            last = record.timestamp;
        }
    }
    return last;
}

// The first request after the host's last address claim before it, less the
// claim's 250 ms; none without either frame.
std::optional<double> first_request_margin_ms(const std::vector<halvex::can::CandumpRecord>& records) {
    std::optional<double> claimed;
    for (const auto& record : records) {
        if (record.frame.id == HOST_ADDRESS_CLAIM_ID) {
            claimed = record.timestamp;
        } else if (record.frame.id == SETTINGS_REQUEST_ID && claimed) {
            return (record.timestamp - *claimed) * 1000.0 - ADDRESS_CLAIM_MS;
        }
    }
    return std::nullopt;
}

// Each margin's runs, for the summary after the benchmarks.
std::map<std::string, std::pair<std::vector<double>, double>>& margins() {
    static std::map<std::string, std::pair<std::vector<double>, double>> taken;
    return taken;
}

// key names the benchmark's counters; name is what the summary says.
void note_margin(benchmark::State& state, const std::string& key, const std::string& name, std::vector<double> runs,
                 double goal) {
    std::sort(runs.begin(), runs.end());
    state.counters[key + "_median_ms"] = runs[runs.size() / 2];
    state.counters[key + "_max_ms"] = runs.back();
    state.counters[key + "_goal_ms"] = goal;
    margins()[name] = {std::move(runs), goal};
}

void print_margins() {
    for (const auto& [name, taken] : margins()) {
        const auto& [runs, goal] = taken;
        std::printf("%s: median %.1f ms, max %.1f ms over %zu runs; goal %.0f ms: %s\n", name.c_str(),
                    runs[runs.size() / 2], runs.back(), runs.size(), goal, runs.back() <= goal ? "met" : "not met");
    }
}

// Clicks, waits for the command's end, and returns the time until the line
// was logged.
std::optional<double> click_until_logged(QPushButton* button, const std::string& line,
                                         Clock::time_point* clicked_at = nullptr) {
    rig().line_clock->reset();
    const auto clicked = Clock::now();
    if (clicked_at != nullptr) {
        *clicked_at = clicked;
    }
    click(button);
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
    std::vector<double> request_margins;
    int runs = 0;
    for (auto _ : state) {
        const double transport = measure_floor_transport(false);
        Clock::time_point clicked;
        const double clicked_wall = halvex::can::wall_clock_seconds();
        const auto elapsed =
            click_until_logged(window.start_stop_button(), "Configuration read successfully", &clicked);
        const auto open_seen = rig().line_clock->seen("CAN interface opened");
        const auto request_margin = first_request_margin_ms(traced_since(clicked_wall));
        if (!elapsed || !open_seen || !request_margin || transport < 0) {
            state.SkipWithError("no configuration read");
            return;
        }
        request_margins.push_back(*request_margin);
        state.SetIterationTime(*elapsed / 1000.0);
        total += *elapsed;
        floor += ADDRESS_CLAIM_MS + transport;
        // Adapter opening and address claim, beside the claim's 250 ms.
        opened += ms_between(clicked, *open_seen);
        ++runs;
        click(window.start_stop_button());  // STOP, not timed
    }
    report(state, total, floor, runs);
    state.counters["open_and_claim_ms"] = opened / runs;
    note_margin(state, "request_margin", "START first request after the claim's 250 ms", std::move(request_margins),
                FIRST_REQUEST_MARGIN_GOAL_MS);
}
BENCHMARK(BM_StartToConfigurationRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// READ while connected: from the controller's last packet of its answer to
// the configuration on screen.
void BM_ReadToShown(benchmark::State& state) {
    auto& window = *rig().window;
    click(window.start_stop_button());  // START, not timed
    if (!window.is_running()) {
        state.SkipWithError("not connected");
        return;
    }
    std::vector<double> margins_ms;
    for (auto _ : state) {
        const double clicked = halvex::can::wall_clock_seconds();
        rig().shown_at = 0.0;
        click(window.read_button());
        const auto last_packet = last_controller_packet(traced_since(clicked), rig().shown_at);
        if (rig().shown_at == 0.0 || !last_packet) {
            state.SkipWithError("no configuration shown");
            return;
        }
        state.SetIterationTime(rig().shown_at - clicked);
        margins_ms.push_back((rig().shown_at - *last_packet) * 1000.0);
    }
    click(window.start_stop_button());  // STOP, not timed
    note_margin(state, "read_margin", "READ shown after the controller's last packet", std::move(margins_ms),
                READ_MARGIN_GOAL_MS);
}
BENCHMARK(BM_ReadToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_WriteToVerified(benchmark::State& state) {
    auto& window = *rig().window;
    double total = 0.0;
    double floor = 0.0;
    std::vector<double> margins_ms;
    int runs = 0;
    for (auto _ : state) {
        const double transport = measure_floor_transport(true);
        click(window.start_stop_button());  // START, not timed
        rig().written_at = 0.0;
        const double clicked = halvex::can::wall_clock_seconds();
        const auto elapsed =
            click_until_logged(window.write_button(), "Configuration written and verified successfully");
        const double shown_after_ms = (rig().written_at - clicked) * 1000.0;
        click(window.start_stop_button());  // STOP, not timed
        if (!elapsed || transport < 0 || rig().written_at == 0.0) {
            state.SkipWithError("write not verified");
            return;
        }
        state.SetIterationTime(*elapsed / 1000.0);
        total += *elapsed;
        floor += transport;
        margins_ms.push_back(shown_after_ms - transport);
        ++runs;
    }
    report(state, total, floor, runs);
    note_margin(state, "write_margin", "WRITE read-back shown beyond its floor", std::move(margins_ms),
                WRITE_MARGIN_GOAL_MS);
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
    click(window.start_stop_button());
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
    click(window.start_stop_button());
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
    // The floors' bare access points open before the window's first START.
    halvex::can::register_adapter_drivers();
    the_rig = std::make_unique<Rig>();
    benchmark::RunSpecifiedBenchmarks();
    print_margins();
    the_rig.reset();
    benchmark::Shutdown();
    return 0;
}
