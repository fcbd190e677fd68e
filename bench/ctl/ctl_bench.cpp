// halvexctl's read and write (with read-back) end to end against the
// simulated controller, each beside its protocol floor taken in the same
// iteration. Targets: read within floor + 30 ms, write within floor + 50 ms.
//
// Floors (what no host could beat on this bus):
//   read:  the 250 ms of the J1939-81 address claim, plus request -> the
//          controller's complete answer;
//   write: the claim, plus write sent -> complete status answer, plus
//          request -> complete answer for the read-back.
// The transport parts are taken with a bare access point that waits on the
// arrival itself, so no poll step is in them.
//
// "command" runs the command as halvexctl's main does, in this process;
// "process" runs the built program, so it adds the process start.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <spdlog/logger.h>

#include "can/drivers/adapter_drivers.hpp"
#include "ctl_commands.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/config_file/config_file.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "simulator.hpp"
#include "support/example_record.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using halvex::protocol::CanSettingsMsg;
using halvex::protocol::TestPointCan;
using namespace halvex::ctl;

constexpr double ADDRESS_CLAIM_MS = 250.0;
constexpr std::uint8_t CONTROLLER = 128;

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Bench {
    halvex::sim::Simulator simulator;
    std::string port;
    std::string file = (std::filesystem::temp_directory_path() / "halvexctl_bench.yaml").string();
    // What the simulated controller holds at start, so every write takes.
    halvex::protocol::MsgConfig record = halvex::testing::example_record();
};

std::unique_ptr<Bench> the_bench;

// Send, then the time until the controller's settings message is complete.
double settings_answer_ms(TestPointCan& access_point, const std::function<void()>& send) {
    access_point.clear_rx_messages();
    const auto sent = Clock::now();
    send();
    if (!access_point.wait_for_rx_message(CanSettingsMsg::PGN, sent + std::chrono::seconds(3))) {
        return -1.0;
    }
    return elapsed_ms(sent);
}

double floor_ms(bool write) {
    TestPointCan access_point("slcan", the_bench->port, std::nullopt, halvex::protocol::ClaimWait::EVENT);
    const auto request = [&] { access_point.send_pgn_request(CanSettingsMsg::PGN, CONTROLLER); };
    double transport = 0.0;
    if (write) {
        CanSettingsMsg message(the_bench->record);
        message.serialize();
        transport +=
            settings_answer_ms(access_point, [&] { access_point.send_message(CanSettingsMsg::PGN, message.data); });
    }
    transport += settings_answer_ms(access_point, request);
    access_point.stop();
    return ADDRESS_CLAIM_MS + transport;
}

double command_ms(Command command) {
    CtlOptions options;
    options.command = command;
    options.port = the_bench->port;
    if (command == Command::WRITE) {
        options.file = the_bench->file;
    }
    std::ostringstream out;
    auto quiet = std::make_shared<spdlog::logger>("halvexctl_bench");  // no sinks
    const auto started = Clock::now();
    const int status = run_ctl_command(options, CtlEnvironment{quiet, out});
    return status == EXIT_DONE ? elapsed_ms(started) : -1.0;
}

double process_ms(Command command) {
    QStringList arguments{command == Command::WRITE ? "write" : "read", "-q", "--port",
                          QString::fromStdString(the_bench->port)};
    if (command == Command::WRITE) {
        arguments.insert(1, QString::fromStdString(the_bench->file));
    }
    QProcess program;
    const auto started = Clock::now();
    program.start(QStringLiteral(HALVEXCTL_PATH), arguments);
    if (!program.waitForFinished(30000) || program.exitCode() != 0) {
        return -1.0;
    }
    return elapsed_ms(started);
}

// Overheads are per iteration (command minus the floor just before it); the
// median keeps one iteration slowed by other load on the machine from
// standing for all.
template <bool IN_PROCESS>
void measure(benchmark::State& state, Command command) {
    std::vector<double> overheads;
    double total = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        const double protocol_floor = floor_ms(command == Command::WRITE);
        const double took = IN_PROCESS ? command_ms(command) : process_ms(command);
        if (took < 0 || protocol_floor < 0) {
            state.SkipWithError("the command did not succeed");
            return;
        }
        state.SetIterationTime(took / 1000.0);
        total += took;
        floor += protocol_floor;
        overheads.push_back(took - protocol_floor);
    }
    const auto runs = static_cast<double>(overheads.size());
    std::sort(overheads.begin(), overheads.end());
    state.counters["total_ms"] = total / runs;
    state.counters["floor_ms"] = floor / runs;
    state.counters["overhead_median_ms"] = overheads[overheads.size() / 2];
    state.counters["overhead_max_ms"] = overheads.back();
}

void BM_ReadCommand(benchmark::State& state) { measure<true>(state, Command::READ); }
void BM_WriteCommand(benchmark::State& state) { measure<true>(state, Command::WRITE); }
void BM_ReadProcess(benchmark::State& state) { measure<false>(state, Command::READ); }
void BM_WriteProcess(benchmark::State& state) { measure<false>(state, Command::WRITE); }
BENCHMARK(BM_ReadCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_WriteCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ReadProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_WriteProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    halvex::can::register_adapter_drivers();
    benchmark::Initialize(&argc, argv);
    the_bench = std::make_unique<Bench>();
    the_bench->port = the_bench->simulator.start().slave;
    std::ofstream(the_bench->file) << halvex::protocol::write_config_file(the_bench->record);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove(the_bench->file);
    the_bench.reset();
    benchmark::Shutdown();
    return 0;
}
