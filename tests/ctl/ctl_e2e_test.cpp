// halvexctl as a separate process against the simulated fan controller on a
// pseudo-terminal: the read -> file -> write -> verify round trip, an exit
// status for each way an exchange can end, and bad files that are refused
// before anything reaches the bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ctl/ctl_runner.hpp"
#include "protocol/config_file/config_file.hpp"
#include "simulator.hpp"
#include "support/example_config_file.hpp"
#include "support/wait_until.hpp"

namespace halvex::ctl::test {
namespace {

// A reference to the shared example text. It is read only inside test bodies, after the globals
// have been set up, so the order in which source files initialise theirs does not matter.
const std::string& DEFAULT_FILE = halvex::testing::EXAMPLE_CONFIG_FILE;

// Replaces the first occurrence only. A text that is not found fails the test here, so that a case
// cannot go on unnoticed with a file that was left unaltered.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test its own simulator, port and folder. Either start() sets the port or the test
// does so itself, and this must happen before ctl() is called, since ctl() passes the port on.
class CtlRig : public ::testing::Test {
protected:
    void start(sim::Options options = {}) {
        simulator = std::make_unique<sim::Simulator>(options);
        port = simulator->start().slave;
    }
    // The simulator is null in a test that did not call start(), and remove_all accepts a folder
    // that was not made.
    void TearDown() override {
        if (simulator) {
            simulator->stop();
        }
        std::filesystem::remove_all(dir);
    }
    // Adds the port behind the test's arguments. A test that names its adapter in another way, or
    // uses "--", has to call run_halvexctl itself. Standard input is /dev/null by default, so a
    // command that reads it meets the end at once instead of waiting.
    CtlRun ctl(std::vector<std::string> arguments, const std::string& stdin_path = "/dev/null",
               CtlStreams streams = {}) const {
        arguments.insert(arguments.end(), {"--port", port});
        return run_halvexctl(arguments, stdin_path, streams);
    }
    // Makes the folder when it is first needed. Binary mode keeps the line ends as given, and the
    // temporary stream is closed at the end of its statement, so the text is in the file before
    // the path is handed to another process.
    std::string file(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(dir);
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // A file that cannot be opened gives an empty string and no error; the check on the content is
    // what fails then.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<sim::Simulator> simulator;
    std::string port;
    // Only the path is set here. A test that saves with read -o must create the folder first,
    // because halvexctl refuses an output file whose folder is missing.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("halvexctl_e2e_" + std::to_string(getpid()));
};

// Each step rests on the one before: the file read is written back, an edited copy of it is
// stored, and both files are then verified against the changed controller. The edited one must
// match and the first must differ in just the three edited places.
TEST_F(CtlRig, ReadWriteVerifyRoundTrip) {
    start();
    const std::string saved = (dir / "saved.yaml").string();
    std::filesystem::create_directories(dir);
    const CtlRun read = ctl({"read", "-o", saved});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    EXPECT_TRUE(read.out.empty()) << read.out;
    const std::string text = slurp(saved);
    EXPECT_TRUE(contains(text, "control_fuse_setting: AMPS_20_4  # 20 [A]\n")) << text;
    // Compares the parsed records, so that comments and layout, which may differ between the two
    // texts, play no part.
    EXPECT_EQ(protocol::read_config_file(text, saved), protocol::read_config_file(DEFAULT_FILE, "default"));
    // Progress in the window's console format on standard error.
    const std::regex console_line(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[[a-z_]+\.cpp:\d+\] \[INFO\] Configuration read successfully)");
    EXPECT_TRUE(std::regex_search(read.err, console_line)) << read.err;

    // The file read is written back as it stands.
    const CtlRun same = ctl({"write", saved});
    EXPECT_EQ(same.exit_status, 0) << same.err;

    // The comment is replaced together with the value, or the line would still say 20 [A] beside
    // AMPS_24_8.
    std::string edited = replaced(text, "AMPS_20_4  # 20 [A]", "AMPS_24_8");
    edited = replaced(edited, "DRIVE_POSITIVE", "DRIVE_NEGATIVE");
    edited = replaced(edited, "[2500, 50]", "[2600, 40]");
    const std::string changed = file("changed.yaml", edited);
    const CtlRun write = ctl({"-q", "write", changed});
    ASSERT_EQ(write.exit_status, 0) << write.err;
    EXPECT_TRUE(write.out.empty()) << write.out;
    EXPECT_FALSE(contains(write.err, "[INFO]")) << write.err;  // quiet: nothing went wrong
    // Asks the simulator what it stored, so the checks do not depend on what halvexctl reports
    // about its own write.
    const protocol::MsgConfig stored = simulator->stored_record();
    EXPECT_EQ(stored.control_fuse_setting, protocol::ControlFuseSetting::AMPS_24_8);
    EXPECT_EQ(stored.control_relay_setting, protocol::ControlRelaySetting::DRIVE_NEGATIVE);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[2].v_in_mv, 2600U);
    EXPECT_EQ(stored.control_analog_in_characteristic.points[2].fan_power_percent, 40U);

    EXPECT_EQ(ctl({"verify", changed}).exit_status, 0);
    // The file is the expected side and the controller the read side. The older file's values
    // therefore stand after "expected" and the edited ones after "read".
    const CtlRun differs = ctl({"verify", saved});
    EXPECT_EQ(differs.exit_status, 7) << differs.err;
    EXPECT_EQ(differs.out,
              "control_fuse_setting: expected AMPS_20_4, read AMPS_24_8\n"
              "control_relay_setting: expected DRIVE_POSITIVE, read DRIVE_NEGATIVE\n"
              "control_analog_in_characteristic[2]: expected [2500, 50], read [2600, 40]\n");

    const CtlRun to_stdout = ctl({"read"});
    ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
    // Without -o the file goes to standard output. It can be parsed as it is because the progress
    // lines go to standard error.
    EXPECT_EQ(protocol::read_config_file(to_stdout.out, "stdout"), protocol::read_config_file(edited, "edited"));
}

struct OutcomeCase {
    // Becomes part of the test's name, for which GoogleTest takes only letters, digits and
    // underscores, and which must be unique in the table.
    const char* name;
    sim::Fault fault;
    const char* command;  // read, write (the default file) or verify (the same)
    int exit_status;
    const char* err;  // part of standard error
    const char* out;  // part of standard output, or empty
};

// GoogleTest finds this function through the argument's type and prints the case by its name
// instead of by the bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

// CtlRig already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CtlOutcome : public CtlRig, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(CtlOutcome, EndsWithItsExitStatus) {
    const OutcomeCase& c = GetParam();
    sim::Options options;
    options.fault = c.fault;
    options.unplug_delay = std::chrono::milliseconds(1);
    start(options);
    std::vector<std::string> arguments{c.command};
    // The command is a C string. It is turned into a std::string for the comparison, since == on
    // two pointers would compare addresses and not text.
    if (std::string(c.command) != "read") {
        arguments.push_back(file("default.yaml", DEFAULT_FILE));
    }
    const CtlRun run = ctl(arguments);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_TRUE(contains(run.err, c.err)) << run.err;
    EXPECT_TRUE(contains(run.out, c.out)) << run.out;
    // An empty string is found in any text, so the check above passes whatever was printed. A row
    // without expected output therefore needs this one, which demands that nothing was printed.
    if (std::string(c.out).empty()) {
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

// The statuses show how far a command came: 3 when the adapter or the address could not be had, 4
// without a usable answer, 5 for a busy device, 6 for an error status from the controller, 7 for a
// difference, 8 for a link lost during a read and 9 for a write that was taken but not verified.
// The same fault can give two of them: UNPLUG_AFTER_REQUEST ends a read with 8, but a write with
// 9, because there the settings had already been sent and accepted.
INSTANTIATE_TEST_SUITE_P(
    Faults, CtlOutcome,
    ::testing::Values(
        OutcomeCase{"silent_read", sim::Fault::SILENT, "read", 4, "No response received on configuration read", ""},
        OutcomeCase{"silent_write", sim::Fault::SILENT, "write", 4, "No response received on configuration write", ""},
        // The controller answers the host's Request for Address Claimed, but not the exchange.
        OutcomeCase{"silent_read_names_who_was_heard", sim::Fault::SILENT, "read", 4,
                    "[INFO] Heard on the bus: 128 (NAME manufacturer 1491 function 140 identity 126989, 1 frame); 128 "
                    "was heard but did not answer",
                    ""},
        OutcomeCase{"bus_off_read_hears_nothing", sim::Fault::BUS_OFF, "read", 4,
                    "[INFO] Nothing heard on the bus: is the adapter on the right bus and the bus powered?", ""},
        OutcomeCase{"undecodable_read", sim::Fault::BAD_MOTOR, "read", 4,
                    "Failed to parse response (FW version mismatch?): ", ""},
        OutcomeCase{"undecodable_read_says_what_128_did", sim::Fault::SHORT_ANSWER, "read", 4,
                    "; 128 answered, but the answer could not be read", ""},
        OutcomeCase{"damaged_transfer_says_what_128_did", sim::Fault::SHORT_PACKET, "read", 4,
                    "; 128 sent an incomplete transfer (1 of 5 packets)", ""},
        OutcomeCase{"busy_read", sim::Fault::BUSY, "read", 5, "The device is busy, cannot read the configuration", ""},
        OutcomeCase{"busy_verify", sim::Fault::BUSY, "verify", 5, "The device is busy, cannot read the configuration",
                    ""},
        OutcomeCase{"einval_read", sim::Fault::READ_EINVAL, "read", 6, "Unknown error on data read: 234", ""},
        OutcomeCase{"einval_write", sim::Fault::WRITE_EINVAL, "write", 6, "Invalid settings", ""},
        OutcomeCase{"status_7_write", sim::Fault::WRITE_STATUS_7, "write", 6, "Unknown error on data write: 7", ""},
        OutcomeCase{"fuse_taken_otherwise", sim::Fault::FUSE_MISMATCH, "write", 7,
                    "Write failed: verification mismatch",
                    "control_fuse_setting: expected AMPS_20_4, read AMPS_24_8\n"},
        // The window's verdict passes this one; halvexctl compares every field.
        OutcomeCase{"relay_taken_otherwise", sim::Fault::RELAY_MISMATCH, "write", 7,
                    "Write failed: verification mismatch",
                    "control_relay_setting: expected DRIVE_POSITIVE, read DRIVE_NEGATIVE\n"},
        OutcomeCase{"address_held", sim::Fault::COMPETITOR, "read", 3, "Host failed to claim address within 2s.", ""},
        OutcomeCase{"bitrate_refused", sim::Fault::REFUSE_BITRATE, "read", 3,
                    "refused to open the CAN channel at 250 kbit/s", ""},
        OutcomeCase{"open_refused", sim::Fault::REFUSE_OPEN, "write", 3,
                    "refused to open the CAN channel at 250 kbit/s", ""},
        OutcomeCase{"busy_write", sim::Fault::WRITE_BUSY, "write", 5,
                    "The device is busy, cannot write the configuration", ""},
        OutcomeCase{"write_unanswered", sim::Fault::WRITE_UNANSWERED, "write", 4,
                    "No response received on configuration write", ""},
        // The controller took the write: its own status, not a failed exchange.
        OutcomeCase{"read_back_unanswered", sim::Fault::NO_READBACK, "write", 9,
                    "Write failed: no response during verification", ""},
        OutcomeCase{"read_back_unanswered_is_written", sim::Fault::NO_READBACK, "write", 9,
                    "Configuration written (status 0), but not verified: the controller did not answer the read-back",
                    ""},
        // Busy is no difference: nothing goes to standard output.
        OutcomeCase{"read_back_busy", sim::Fault::READBACK_BUSY, "write", 5,
                    "[ERROR] The read-back was answered with status 240: the device is busy", ""},
        OutcomeCase{"unplugged_during_read", sim::Fault::UNPLUG_AFTER_REQUEST, "read", 8, "CAN device disconnected",
                    ""},
        OutcomeCase{"unplugged_during_read_back", sim::Fault::UNPLUG_AFTER_REQUEST, "write", 9,
                    "CAN device disconnected", ""},
        OutcomeCase{"unplugged_before_read_back", sim::Fault::UNPLUG_BEFORE_READBACK, "write", 9,
                    "Configuration written (status 0), but not verified: the link was lost", ""},
        // A second controller broadcasts its own record and answers writes as busy.
        OutcomeCase{"second_controller_read", sim::Fault::SECOND_CONTROLLER, "read", 0,
                    "Configuration read successfully", "control_fuse_setting: AMPS_20_4"},
        OutcomeCase{"second_controller_write", sim::Fault::SECOND_CONTROLLER, "write", 0,
                    "Configuration written and verified successfully", ""},
        OutcomeCase{"refused_request", sim::Fault::NACK, "read", 4,
                    "The controller refused the request for the configuration (NACK)", ""},
        OutcomeCase{"refused_request_says_what_128_did", sim::Fault::NACK, "read", 4, "; 128 answered with a NACK", ""},
        OutcomeCase{"adapter_in_bus_off", sim::Fault::BUS_OFF, "read", 4, "The CAN adapter refused to send ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Another controller's address: its record is read and the JSON names it.
TEST_F(CtlRig, AnotherAddressReachesTheControllerThere) {
    sim::Options options;
    options.fault = sim::Fault::SECOND_CONTROLLER;
    start(options);
    const CtlRun read = ctl({"read", "--address", "129"});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    // The fuse setting tells the two controllers apart: the one at 128 holds AMPS_20_4, the one at
    // 129 AMPS_30_1.
    EXPECT_TRUE(contains(read.out, "control_fuse_setting: AMPS_30_1")) << read.out;
    // The file says AMPS_20_4, so this comparison finds a difference. Only the address in the JSON
    // matters here, and the exit status is left unchecked.
    const CtlRun json = ctl({"verify", "--json", "--address", "129", file("f.yaml", DEFAULT_FILE)});
    EXPECT_TRUE(contains(json.out, "\"controller\": {\"address\": 129")) << json.out;
}

TEST_F(CtlRig, TheTimeOutBoundsTheWaitForAnAnswer) {
    sim::Options options;
    // The exchange gets no answer at all, so the command can end with status 4 only once its
    // time-out has passed.
    options.fault = sim::Fault::SILENT;
    start(options);
    // A lower bound only: longer than the default 2.0 s wait, however loaded
    // the machine is.
    const auto started = std::chrono::steady_clock::now();
    const CtlRun run = ctl({"read", "--timeout", "3.5"});
    EXPECT_EQ(run.exit_status, 4) << run.err;
    // The measured span also holds the start of the process and the opening of the adapter, which
    // can only lengthen it. steady_clock is not moved when the system's time is set.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3500));
}

TEST_F(CtlRig, AnAdapterThatCannotBeOpenedEndsWithStatus3) {
    // There is no start() here: the port is set by hand, and TearDown finds no simulator to stop.
    port = "/dev/halvex-no-such-adapter";
    const CtlRun run = ctl({"read"});
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_TRUE(contains(run.err, "Cannot open CAN interface: ")) << run.err;
}

// Calls run_halvexctl directly, because ctl() would add --port beside --interface and --channel.
TEST_F(CtlRig, AnyRegisteredAdapterKindIsPassedThrough) {
    // The in-process bus of a fresh process holds nobody to answer.
    const CtlRun run = run_halvexctl({"read", "--interface", "virtual", "--channel", "nobody-here"});
    EXPECT_EQ(run.exit_status, 4) << run.err;
    EXPECT_TRUE(contains(run.err, "Opening virtual adapter nobody-here")) << run.err;
}

// Each is refused with its place before the adapter is opened: the simulator
// sees no frame at all, and its settings stay as they were.
struct BadFileCase {
    const char* name;
    const char* from;  // replaced in the default file
    const char* to;
    const char* problem;  // "FILE:LINE:COLUMN: " is checked too
    int line;
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class CtlBadFile : public CtlRig, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(CtlBadFile, IsRefusedAndNothingIsSent) {
    const BadFileCase& c = GetParam();
    start();
    // Kept for the comparison at the end, which would show even a single setting that had been
    // changed.
    const auto before = simulator->stored_settings();
    const std::string bad = file(std::string(c.name) + ".yaml", replaced(DEFAULT_FILE, c.from, c.to));
    // Both commands take a file, and both must refuse it in the same way.
    for (const char* command : {"write", "verify"}) {
        const CtlRun run = ctl({command, bad});
        EXPECT_EQ(run.exit_status, 2) << command << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "halvexctl: " + bad + ":" + std::to_string(c.line) + ":")) << run.err;
        EXPECT_TRUE(contains(run.err, c.problem)) << run.err;
    }
    // Says more than unchanged settings do: an address claim or a read request would leave the
    // settings alone, but would appear here.
    EXPECT_TRUE(simulator->frames_from_host().empty());
    EXPECT_EQ(simulator->stored_settings(), before);
}

// Each row breaks one rule with one replacement. 5001 mV is one above the limit of 5000, and
// [2000, 75] falls below the 2500 mV of the point before it. Some values are refused because YAML
// readers disagree about them: 025 is 25 to one reader and, taken as octal, 2 * 8 + 5 = 21 to
// another, and a bare OFF is a boolean to a YAML 1.1 reader, which is how a tool comes to save it
// as false.
INSTANTIATE_TEST_SUITE_P(
    Files, CtlBadFile,
    ::testing::Values(
        BadFileCase{"missing_key", "control_bldc_2_setting: OFF\n", "", "'control_bldc_2_setting' is missing", 1},
        BadFileCase{"unknown_key", "control_input:", "control_inputs:", "unknown key 'control_inputs'", 3},
        BadFileCase{"repeated_key", "control_bldc_2_setting: OFF", "control_bldc_1_setting: OFF",
                    "key 'control_bldc_1_setting' is repeated", 7},
        BadFileCase{"unknown_member", "TEMP_120_170", "TEMP_120_180", "'TEMP_120_180' is not a member", 4},
        BadFileCase{"four_points", "  - [5000, 100]\n", "", "the curve has 4 points", 11},
        BadFileCase{"voltage_outside", "[5000, 100]", "[5001, 100]", "voltage 5001 mV is outside 0-5000", 15},
        BadFileCase{"voltage_falls", "[3750, 75]", "[2000, 75]", "lower than the point before", 14},
        BadFileCase{"power_outside", "[1250, 25]", "[1250, 250]", "fan power 250 % is outside 0-100", 12},
        BadFileCase{"other_format", "halvex-config 1", "halvex-config 0", "unknown format", 1},
        BadFileCase{"yaml_tool_boolean", "control_bldc_2_setting: OFF", "control_bldc_2_setting: false",
                    "a YAML tool probably turned OFF into false", 7},
        BadFileCase{"octal_number", "[1250, 25]", "[1250, 025]", "leading zero", 12},
        BadFileCase{"float_tag", "[1250, 25]", "[1250, !!float 25]", "explicit tag '!!float'", 12},
        BadFileCase{"typo", "AMPS_20_4", "AMPS_20_", "did you mean AMPS_20_4?", 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The record that the simulator starts with, as halvexctl prints it. It is compared as text, so
// the order of the keys and the spacing are part of what is checked.
const std::string DEFAULT_JSON =
    R"({"format": "halvex-config 1", "control_motor_type": "BLDC", "control_input": "ANALOG_CHANNEL", )"
    R"("control_temp_preset": "TEMP_120_170", "control_fuse_setting": "AMPS_20_4", )"
    R"("control_bldc_1_setting": "ON_POLARITY_NORMAL", "control_bldc_2_setting": "OFF", )"
    R"("control_relay_setting": "DRIVE_POSITIVE", "control_pwm_in_polarity": "NORMAL", )"
    R"("control_analog_in_characteristic": [[0, 0], [1250, 25], [2500, 50], [3750, 75], [5000, 100]]})";

// The last three values are fields of the 64-bit J1939 NAME: its third byte, 8c, is function 140,
// the top 11 bits of ba61f00d are manufacturer 1491, and the low 21 bits are identity 126989.
const std::string CONTROLLER_JSON =
    R"("controller": {"address": 128, "name": "51028c00ba61f00d", "manufacturer_code": 1491, "function": 140, )"
    R"("identity_number": 126989})";

TEST_F(CtlRig, JsonIsOneObjectOnStandardOutput) {
    start();
    const CtlRun read = ctl({"read", "--json"});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    // The whole output is compared, so any progress line on standard output, a second object or a
    // missing line end would fail the test.
    EXPECT_EQ(read.out, R"({"command": "read", "exit_status": 0, )" + CONTROLLER_JSON + R"(, "configuration": )" +
                            DEFAULT_JSON + "}\n");

    // Only the file is changed, not the controller. The JSON below therefore shows AMPS_24_8 as
    // expected, AMPS_20_4 as read, and the unchanged record as the configuration.
    const std::string other = file("other.yaml", replaced(DEFAULT_FILE, "AMPS_20_4", "AMPS_24_8"));
    const CtlRun differs = ctl({"verify", "--json", other});
    EXPECT_EQ(differs.exit_status, 7) << differs.err;
    EXPECT_EQ(differs.out, R"({"command": "verify", "exit_status": 7, "error": "read back or compared differently", )" +
                               CONTROLLER_JSON + R"(, "configuration": )" + DEFAULT_JSON +
                               R"(, "differences": [{"key": "control_fuse_setting", "expected": "AMPS_24_8", )"
                               R"("read": "AMPS_20_4"}]})"
                               "\n");

    // Writes the file that has just been found to differ. The differences are empty now, because
    // the record read back is compared with the one written.
    const CtlRun write = ctl({"write", "--json", other});
    ASSERT_EQ(write.exit_status, 0) << write.err;
    EXPECT_TRUE(contains(write.out, R"({"command": "write", "exit_status": 0, "written": {"format": )")) << write.out;
    EXPECT_TRUE(contains(write.out, R"(, "differences": [], "accepted": true, "verified": true})")) << write.out;
    EXPECT_TRUE(contains(write.out, CONTROLLER_JSON)) << write.out;

    // A refused file still gives a JSON object, with the error in it, so a script can parse the
    // output in this case too. Column 9 is where the value starts, behind the eight characters of
    // "format: ".
    const CtlRun refused = ctl({"verify", "--json", file("bad.yaml", "format: 2\n")});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_TRUE(contains(refused.out, R"({"command": "verify", "exit_status": 2, "error": ")")) << refused.out;
    EXPECT_TRUE(contains(refused.out, "bad.yaml:1:9: unknown format '2'")) << refused.out;
}

// What --json says of a write the controller took but that was not verified,
// and of one whose read-back came busy: never a difference that is not there.
struct JsonWriteCase {
    const char* name;
    sim::Fault fault;
    int exit_status;
    // Each part must be found in the output. Short pieces are used so that a row need not spell
    // out the fields between them.
    std::vector<std::string> parts;
};

void PrintTo(const JsonWriteCase& c, std::ostream* out) { *out << c.name; }

class CtlJsonWrite : public CtlRig, public ::testing::WithParamInterface<JsonWriteCase> {};

TEST_P(CtlJsonWrite, SaysWhetherTheWriteWasAcceptedAndVerified) {
    const JsonWriteCase& c = GetParam();
    sim::Options options;
    options.fault = c.fault;
    start(options);
    const CtlRun write = ctl({"write", "--json", file("default.yaml", DEFAULT_FILE)});
    EXPECT_EQ(write.exit_status, c.exit_status) << write.err;
    for (const std::string& part : c.parts) {
        EXPECT_TRUE(contains(write.out, part)) << part << "\n" << write.out;
    }
    // Holds for each row, even those in which the link is lost or the write refused: the
    // controller is still named.
    EXPECT_TRUE(contains(write.out, CONTROLLER_JSON)) << write.out;
}

// "accepted" follows the controller's answer to the write and "verified" the read-back, so an
// accepted write can stand beside a failed verification. Only the row with the refused write has
// both false. A busy read-back has no record to compare, and its list of differences is empty.
INSTANTIATE_TEST_SUITE_P(
    Writes, CtlJsonWrite,
    ::testing::Values(
        JsonWriteCase{
            "unplugged_before_read_back",
            sim::Fault::UNPLUG_BEFORE_READBACK,
            9,
            {R"("exit_status": 9, "error": "written, but not verified)", R"("accepted": true, "verified": false})"}},
        JsonWriteCase{"read_back_unanswered",
                      sim::Fault::NO_READBACK,
                      9,
                      {R"("exit_status": 9, )", R"("accepted": true, "verified": false})"}},
        JsonWriteCase{"read_back_busy",
                      sim::Fault::READBACK_BUSY,
                      5,
                      {R"("exit_status": 5, )", R"("differences": [], "accepted": true, "verified": false})"}},
        JsonWriteCase{"refused", sim::Fault::WRITE_EINVAL, 6, {R"("accepted": false, "verified": false})"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CtlRig, ADashIsStandardInputOrOutput) {
    start();
    const std::string changed = file("changed.yaml", replaced(DEFAULT_FILE, "[2500, 50]", "[2600, 40]"));
    // The second argument is the file that the process gets as its standard input; the dash tells
    // halvexctl to read the configuration from there.
    const CtlRun write = ctl({"write", "-"}, changed);
    ASSERT_EQ(write.exit_status, 0) << write.err;
    EXPECT_EQ(simulator->stored_record().control_analog_in_characteristic.points[2].v_in_mv, 2600U);
    EXPECT_EQ(ctl({"verify", "-"}, changed).exit_status, 0);
    // The default file differs from the controller in one point by now. Status 7 shows that the
    // text on standard input was really compared.
    const CtlRun differs = ctl({"verify", "-"}, file("default.yaml", DEFAULT_FILE));
    EXPECT_EQ(differs.exit_status, 7);
    const CtlRun to_stdout = ctl({"read", "-o", "-"});
    ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
    EXPECT_TRUE(contains(to_stdout.out, "  - [2600, 40]\n")) << to_stdout.out;
    const CtlRun bad = ctl({"write", "-"}, file("bad.yaml", replaced(DEFAULT_FILE, "BLDC", "BLDX")));
    EXPECT_EQ(bad.exit_status, 2);
    // The message has <stdin> where a path would stand. BLDX begins in column 21, behind the 20
    // characters of "control_motor_type: ".
    EXPECT_TRUE(contains(bad.err, "halvexctl: <stdin>:2:21: 'BLDX' is not a member")) << bad.err;
}

TEST_F(CtlRig, TakesNameEqualsValueAndShortOptions) {
    start();
    // These calls bypass ctl(), which would append a second --port; behind the "--" of the short
    // form it would no longer count as an option.
    const CtlRun long_form = run_halvexctl({"read", "--port=" + port, "--timeout=5", "--output=-"});
    EXPECT_EQ(long_form.exit_status, 0) << long_form.err;
    EXPECT_TRUE(contains(long_form.out, "format: halvex-config 1\n")) << long_form.out;
    const CtlRun short_form = run_halvexctl({"-q", "verify", "-p", port, "--", file("f.yaml", DEFAULT_FILE)});
    EXPECT_EQ(short_form.exit_status, 0) << short_form.err;
}

TEST(CtlKinds, AnUnknownInterfaceKindIsAUsageErrorThatListsTheKinds) {
    const CtlRun run = run_halvexctl({"read", "--interface", "nosuch", "--channel", "x"});
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "halvexctl: unknown adapter kind 'nosuch' for --interface; the kinds are "))
        << run.err;
    for (const char* kind : {"slcan", "virtual", "virtualcan"}) {
        EXPECT_TRUE(contains(run.err, kind)) << run.err;
    }
    // "Opening" is logged for an adapter about to be opened, so its absence shows that the kind
    // was refused before that.
    EXPECT_FALSE(contains(run.err, "Opening")) << run.err;
}

// The user's settings file names the adapter when the command line does not,
// and the file read is named on standard error.
TEST(CtlSettingsFile, TheUsersSettingsFileNamesTheAdapterAndIsLogged) {
    // Stands in for the user's configuration folder. The process id in its name keeps test
    // processes that run at the same time apart.
    const auto home = std::filesystem::temp_directory_path() / ("halvexctl_xdg_" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "halvex");
    const auto settings = home / "halvex" / "can_config.yaml";
    std::ofstream(settings) << "Linux:\n  interface: virtual\n  channel: nobody-from-settings\n";
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. An empty
    // optional stands for a variable that was not set, which is not the same as one set to an
    // empty string.
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    // The variable is set in the test's own environment, from which the halvexctl process inherits
    // it.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // Nobody answers on this channel, so a short time-out keeps the test quick.
    const CtlRun run = run_halvexctl({"read", "--timeout", "0.2"});
    const CtlRun overridden = run_halvexctl({"read", "--port", "/dev/halvex-no-such-adapter"});
    // The variable is put back before the checks, so that later tests in this process do not look
    // for their settings in a folder that is gone.
    kept ? setenv("XDG_CONFIG_HOME", kept->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(home);
    EXPECT_EQ(run.exit_status, 4) << run.err;
    EXPECT_TRUE(contains(run.err, "[INFO] CAN settings file: " + settings.string())) << run.err;
    EXPECT_TRUE(contains(run.err, "Opening virtual adapter nobody-from-settings")) << run.err;
    // The command line wins, and the file is not even read.
    EXPECT_EQ(overridden.exit_status, 3) << overridden.err;
    EXPECT_FALSE(contains(overridden.err, "CAN settings file")) << overridden.err;
    EXPECT_TRUE(contains(overridden.err, "Opening slcan adapter /dev/halvex-no-such-adapter")) << overridden.err;
}

// A line's scripts load and save the file with a YAML 1.1 reader: what
// halvexctl wrote must come back so that halvexctl takes it.
TEST_F(CtlRig, AFileSavedAgainByPythonsYamlModuleIsTaken) {
    // The import is tried first, so that a machine without the module skips the test instead of
    // failing it.
    if (std::system("python3 -c 'import yaml' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 with its yaml module (python3-yaml) is not installed";
    }
    start();
    const std::string saved = (dir / "saved.yaml").string();
    std::filesystem::create_directories(dir);
    ASSERT_EQ(ctl({"read", "-o", saved}).exit_status, 0);
    const std::string again = (dir / "again.yaml").string();
    // The assertion in the script matters most: a YAML 1.1 reader turns a bare OFF into false, so
    // the saved file must be written in a way that keeps it a string. The script holds single
    // quotes only, because the shell command below puts it between double quotes.
    const std::string script =
        "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
        "assert d['control_bldc_2_setting'] == 'OFF', d; "
        "yaml.safe_dump(d, open(sys.argv[2], 'w'))";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\" " + saved + " " + again).c_str()), 0);
    // safe_dump sorts the keys and drops the comments, so this also shows that halvexctl depends
    // on neither.
    const CtlRun write = ctl({"write", again});
    EXPECT_EQ(write.exit_status, 0) << write.err << slurp(again);
}

TEST_F(CtlRig, AFileThatIsNotThereIsRefusedAndNothingIsSent) {
    start();
    // Nothing in this test makes the folder, so neither it nor the file exists.
    const CtlRun run = ctl({"write", (dir / "absent.yaml").string()});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(contains(
        run.err, "halvexctl: " + (dir / "absent.yaml").string() + ": cannot be read (No such file or directory)"))
        << run.err;
    EXPECT_TRUE(simulator->frames_from_host().empty());
}

// read -o into a folder that is not there is refused before the adapter is
// opened, so that status 2 means nothing was sent.
TEST_F(CtlRig, AnOutputFileThatCannotBeMadeIsRefusedBeforeAnythingIsSent) {
    start();
    const std::string missing = (dir / "no-such-folder" / "fan.yaml").string();
    const CtlRun run = ctl({"read", "-o", missing});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(contains(run.err, "halvexctl: " + missing + ": cannot be written (its folder ")) << run.err;
    EXPECT_TRUE(simulator->frames_from_host().empty());
}

// Output that cannot be written fails the command with a message (where
// standard error still takes one): 2 when nothing was written to the
// controller, else the write's own status, so that a script never takes a
// stored write for none. Never SIGPIPE's death (141 in a shell).
struct LostOutputCase {
    const char* name;
    const char* command;  // read, write (a changed file), verify (the same, which differs)
    std::vector<std::string> extra;
    // Standard output first, then standard error. Left empty, it gives the streams that the other
    // tests use.
    CtlStreams streams;
    int exit_status;
    // Empty for the rows in which standard error is itself the lost stream, as nothing can be read
    // from it then.
    const char* err;  // part of standard error, when it is collected
};

void PrintTo(const LostOutputCase& c, std::ostream* out) { *out << c.name; }

class CtlLostOutput : public CtlRig, public ::testing::WithParamInterface<LostOutputCase> {};

TEST_P(CtlLostOutput, FailsTheCommandAfterClosingTheAdapter) {
    const LostOutputCase& c = GetParam();
    start();
    std::vector<std::string> arguments{c.command};
    if (std::string(c.command) != "read") {
        // The changed relay setting serves both commands: verify gets a difference to print, and
        // write leaves a mark in the controller that the last check can find.
        arguments.push_back(file("changed.yaml", replaced(DEFAULT_FILE, "DRIVE_POSITIVE", "DRIVE_NEGATIVE")));
    }
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const CtlRun run = ctl(arguments, "/dev/null", c.streams);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_TRUE(contains(run.err, c.err)) << run.err;
    // The adapter's close is on the wire when the program has ended; the
    // simulator takes it on its own thread.
    EXPECT_TRUE(halvex::testing::wait_until([this] { return !simulator->host_channel_open(); }));
    // Only the write reaches the controller's settings.
    const bool wrote = std::string(c.command) == "write";
    EXPECT_EQ(simulator->stored_record().control_relay_setting,
              wrote ? protocol::ControlRelaySetting::DRIVE_NEGATIVE : protocol::ControlRelaySetting::DRIVE_POSITIVE);
}

constexpr CtlStreams PIPE_OUT{StreamTarget::CLOSED_PIPE, StreamTarget::COLLECTED};
constexpr CtlStreams FULL_OUT{StreamTarget::FULL_DISK, StreamTarget::COLLECTED};
constexpr CtlStreams FULL_ERR{StreamTarget::COLLECTED, StreamTarget::FULL_DISK};
constexpr CtlStreams PIPE_ERR{StreamTarget::COLLECTED, StreamTarget::CLOSED_PIPE};

// The status follows the command and not the kind of loss. A verify that finds a difference would
// end with 7, but with its output lost it ends with 2, as a read does, while a write that was
// stored and verified keeps 0. In the row with /dev/full the loss is in the -o file: this device
// can be opened, so the command gets past the check of the folder, and it refuses the data itself
// for lack of space.
INSTANTIATE_TEST_SUITE_P(
    Streams, CtlLostOutput,
    ::testing::Values(
        LostOutputCase{
            "read_into_a_closed_pipe", "read", {}, PIPE_OUT, 2, "Cannot write the configuration to standard output"},
        LostOutputCase{
            "read_onto_a_full_disk", "read", {}, FULL_OUT, 2, "Cannot write the configuration to standard output"},
        LostOutputCase{"read_into_a_full_file",
                       "read",
                       {"-o", "/dev/full"},
                       {},
                       2,
                       "/dev/full: cannot be written (No space left on device)"},
        LostOutputCase{"json_into_a_closed_pipe",
                       "read",
                       {"--json"},
                       PIPE_OUT,
                       2,
                       "Standard output or error cannot be written: Broken pipe"},
        LostOutputCase{"differences_into_a_closed_pipe",
                       "verify",
                       {},
                       PIPE_OUT,
                       2,
                       "Standard output or error cannot be written: Broken pipe"},
        LostOutputCase{"read_with_progress_onto_a_full_disk", "read", {}, FULL_ERR, 2, ""},
        // The write took: its status, not a failure that would have it tried again.
        LostOutputCase{"write_with_progress_into_a_closed_pipe", "write", {}, PIPE_ERR, 0, ""},
        LostOutputCase{"write_onto_a_full_disk",
                       "write",
                       {"--json"},
                       FULL_OUT,
                       0,
                       "Standard output or error cannot be written: No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex::ctl::test
