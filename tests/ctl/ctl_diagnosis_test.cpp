// halvexctl's tools for field diagnosis against the simulated bus: scan,
// which lists who is there, and --trace, which records the bus for support.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bus_nodes.hpp"
#include "can/codec/candump_log.hpp"
#include "ctl/ctl_runner.hpp"
#include "simulator.hpp"
#include "support/wait_until.hpp"

namespace halvex::ctl::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CtlDiagnosis : public ::testing::Test {
protected:
    // Has to run before ctl() and add_node(): it sets the port that the command line names and
    // creates the bus that the extra nodes join.
    void start(sim::Fault fault = sim::Fault::NONE) {
        sim::Options options;
        options.fault = fault;
        simulator = std::make_unique<sim::Simulator>(options);
        port = simulator->start().slave;
    }
    // The extra nodes go first, since each was built on the simulator's bus channel. Removing a
    // trace file that was not written is no error.
    void TearDown() override {
        extra.clear();
        if (simulator) {
            simulator->stop();
        }
        std::filesystem::remove(trace);
    }
    // The port is appended behind the test's arguments, so these may begin with a global option
    // such as --trace.
    [[nodiscard]] CtlRun ctl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--port", port});
        return run_halvexctl(arguments);
    }
    // A node of its own on the simulated bus, which answers Requests for Address Claimed.
    void add_node(std::uint8_t address, std::uint16_t manufacturer, std::uint8_t function) {
        extra.push_back(std::make_unique<sim::BusNode>(
            simulator->bus_channel(),
            j1939::Name{.industry_group = 5, .function = function, .manufacturer_code = manufacturer}, address));
        // A scan must not start before the node holds its address, or the node could be missing
        // from the list.
        ASSERT_TRUE(halvex::testing::wait_until([&] { return extra.back()->holds_address(); }));
    }

    std::unique_ptr<sim::Simulator> simulator;
    std::vector<std::unique_ptr<sim::BusNode>> extra;
    std::string port;
    // The process id keeps test processes that run side by side from writing the same file.
    std::filesystem::path trace =
        std::filesystem::temp_directory_path() / ("halvexctl-trace-" + std::to_string(::getpid()) + ".log");
};

TEST_F(CtlDiagnosis, ScanListsEveryNodeThatAnswersTheRequestForAddressClaimed) {
    start();
    // With the simulator's own controller at 128, these two make the three nodes that the summary
    // counts.
    add_node(0, 2, 0);
    add_node(129, 677, 140);
    const CtlRun scan = ctl({"scan", "--seconds", "1"});
    ASSERT_EQ(scan.exit_status, 0) << scan.err;
    EXPECT_TRUE(contains(scan.out, "  0  NAME manufacturer 2, function 0, identity 0, ECU instance 0; PGNs 60928"))
        << scan.out;
    EXPECT_TRUE(contains(scan.out,
                         "128  NAME manufacturer 1491, function 140, identity 126989, ECU instance 0; PGNs "
                         "60928"))
        << scan.out;
    EXPECT_TRUE(contains(scan.out, "129  NAME manufacturer 677, function 140")) << scan.out;
    EXPECT_FALSE(contains(scan.out, "176 ")) << "the host listed itself\n" << scan.out;
    EXPECT_TRUE(contains(scan.err, "[INFO] 3 nodes heard in 1 s")) << scan.err;

    const CtlRun json = ctl({"scan", "--seconds=0.5", "--json"});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    // Address 0 is listed first although the controller at 128 was on the bus before it.
    EXPECT_TRUE(json.out.starts_with(R"({"command": "scan", "exit_status": 0, "nodes": [{"address": 0, "name": )"))
        << json.out;
    EXPECT_TRUE(contains(json.out, R"("address": 129, "name": {"manufacturer_code": 677, "function": 140)"))
        << json.out;
}

TEST_F(CtlDiagnosis, ScanOnABusWhereNothingAnswersEndsWithStatus4) {
    start(sim::Fault::BUS_OFF);
    const CtlRun scan = ctl({"scan", "--seconds", "0.5"});
    EXPECT_EQ(scan.exit_status, 4) << scan.err;
    EXPECT_TRUE(scan.out.empty()) << scan.out;
    EXPECT_EQ(ctl({"read", "--seconds", "1"}).exit_status, 2);  // --seconds belongs to scan
}

TEST_F(CtlDiagnosis, TraceRecordsEveryFrameOfACommandInTheCandumpFormat) {
    start();
    const CtlRun read = ctl({"--trace", trace.string(), "read"});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    std::ifstream in(trace);
    std::vector<can::CanFrame> from_host;
    bool answer_seen = false;
    for (std::string line; std::getline(in, line);) {
        const auto record = can::parse_candump_line(line);
        ASSERT_TRUE(record.has_value()) << line;
        // The low byte of a J1939 identifier is the source address, and 176 is the host's.
        if ((record->frame.id & 0xFFU) == 176) {
            from_host.push_back(record->frame);
        }
        // The mask drops the priority and page bits. What is left reads as 0xEB for transport
        // data, 0xFF for the broadcast destination and 0x80 for source 128.
        answer_seen |= (record->frame.id & 0x00FFFFFFU) == 0x00EBFF80U;  // TP.DT from 128
    }
    // Compares content and order with what the simulator received, so a frame that is lost,
    // doubled or out of turn shows up.
    EXPECT_EQ(from_host, simulator->frames_from_host());
    EXPECT_TRUE(answer_seen);

    // The trace exists as a regular file by now, so no path beneath it can be created, whatever
    // rights the user running the test has.
    const CtlRun unwritable = ctl({"--trace", (trace / "nothing" / "here").string(), "read"});
    EXPECT_EQ(unwritable.exit_status, 2) << unwritable.err;
    EXPECT_TRUE(contains(unwritable.err, "Cannot write the trace file")) << unwritable.err;
}

}  // namespace
}  // namespace halvex::ctl::test
