// The --json text: strings escaped so that any JSON reader takes them back,
// and the record and its differences in the documented shape.
#include "ctl_json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "ctl_commands.hpp"
#include "ctl_interruption.hpp"

#include "protocol/config_file/config_file.hpp"
#include "support/example_record.hpp"

namespace halvex::ctl {
namespace {

TEST(CtlJson, EscapesWhatJsonStringsCannotHold) {
    // The length 9 counts the NUL inside the literal (3 + 1 + 4 + 1 characters); without it the
    // string would end at "nul". The degree sign's literal is split before the F because a hex
    // escape takes every hex digit that follows, and F is one.
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain COM3", R"("plain COM3")"},
        {"a \"quoted\" \\ path", R"("a \"quoted\" \\ path")"},
        {"tab\tline\nreturn\r", R"("tab\tline\nreturn\r")"},
        {std::string("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
        {"\x1f\b\f", R"("\u001f\b\f")"},
        {"120 ~ 170 [\xC2\xB0"
         "F]",
         "\"120 ~ 170 [\xC2\xB0"
         "F]\""},  // UTF-8 passes as it is
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(json_string(text), json) << json;
    }
}

TEST(CtlJson, WritesTheRecordByFileKeysAndMemberNames) {
    const auto record = halvex::testing::example_record();
    // The text is compared whole, so key order and the space after each comma and colon are fixed
    // too. Settings appear as quoted names, but the curve is an array of number pairs that a
    // script can use without parsing a string.
    EXPECT_EQ(config_json(record),
              R"({"format": "halvex-config 1", "control_motor_type": "BLDC", "control_input": "ANALOG_CHANNEL", )"
              R"("control_temp_preset": "TEMP_120_170", "control_fuse_setting": "AMPS_20_4", )"
              R"("control_bldc_1_setting": "ON_POLARITY_NORMAL", "control_bldc_2_setting": "OFF", )"
              R"("control_relay_setting": "DRIVE_POSITIVE", "control_pwm_in_polarity": "NORMAL", )"
              R"("control_analog_in_characteristic": [[0, 0], [1250, 25], [2500, 50], [3750, 75], [5000, 100]]})");
}

TEST(CtlJson, WritesDifferencesWithPointsAsPairsAndAMissingOneAsNull) {
    // The trailing true marks values that are JSON already: "[2500, 50]" is then written as an
    // array, where the fuse setting without it gets quotes. An absent value becomes null either
    // way.
    const std::vector<ConfigDifference> differences{
        {"control_fuse_setting", "AMPS_20_4", "AMPS_24_8"},
        {"control_analog_in_characteristic[2]", "[2500, 50]", "[2600, 40]", true},
        {"control_analog_in_characteristic[5]", std::nullopt, "[5000, 100]", true},
    };
    EXPECT_EQ(differences_json(differences),
              R"([{"key": "control_fuse_setting", "expected": "AMPS_20_4", "read": "AMPS_24_8"}, )"
              R"({"key": "control_analog_in_characteristic[2]", "expected": [2500, 50], "read": [2600, 40]}, )"
              R"({"key": "control_analog_in_characteristic[5]", "expected": null, "read": [5000, 100]}])");
    EXPECT_EQ(differences_json({}), "[]");
}

// A script reading standard output gets its one object whatever ends the
// command: a refused file, and a stop request that the caller goes on to
// report.
TEST(CtlJson, EveryEndOfACommandPrintsOneObject) {
    std::ostringstream out;
    std::ostringstream errors;
    // The null logger drops log lines, so the error text below can be compared exactly. spdlog
    // refuses a second logger of the same name in one process, so the name must stay unique.
    CtlEnvironment environment{spdlog::null_logger_mt("ctl_json_test"), out};
    environment.errors = &errors;
    environment.find_settings = [] { return std::optional<protocol::FoundCanSettings>(); };
    // Stands in for signal 15 arriving while ports are listed. The verify run below is refused for
    // its file before it gets here, or it would throw instead of returning a status.
    environment.list_ports = []() -> std::vector<console::PortInfo> { throw Interrupted(15); };
    // The value starts after the eight characters of "format: ", hence position 1:9 in the
    // message.
    std::istringstream refused_file("format: 2\n");
    environment.in = &refused_file;

    CtlOptions options = parse_ctl_options({"verify", "--json", "-"});
    EXPECT_EQ(run_ctl_command(options, environment), EXIT_USAGE);
    EXPECT_EQ(out.str(), R"({"command": "verify", "exit_status": 2, "error": "<stdin>:1:9: unknown format '2'; )"
                         R"(this program reads 'halvex-config 1'"})"
                         "\n");
    EXPECT_EQ(errors.str(), "halvexctl: <stdin>:1:9: unknown format '2'; this program reads 'halvex-config 1'\n");

    // Empties the stream so that the second comparison sees only the object of the read.
    out.str("");
    options = parse_ctl_options({"read", "--json"});
    // With no port given, read has to list the ports and meets the exception. The object is
    // printed first and the exception still reaches the caller; its status is 128 + 15 = 143.
    EXPECT_THROW((void)run_ctl_command(options, environment), Interrupted);
    EXPECT_EQ(out.str(), R"({"command": "read", "exit_status": 143, "error": "interrupted"})"
                         "\n");
}

// The unit a production line records: by the NAME it claimed, or nothing
// claimed at all, never a guess.
TEST(CtlJson, NamesTheControllerByItsClaimedName) {
    // The expected text takes its hex digits from the same name, padded to 16, so this checks how
    // the value is printed and not how its bits are laid out.
    const j1939::Name name{.industry_group = 5, .function = 140, .manufacturer_code = 677, .identity_number = 62629};
    EXPECT_EQ(controller_json(128, name),
              R"({"address": 128, "name": ")" + fmt::format("{:016x}", name.value()) +
                  R"(", "manufacturer_code": 677, "function": 140, "identity_number": 62629})");
    // Without a name every key stays, with null as its value, so a reader finds the same shape in
    // both cases.
    EXPECT_EQ(
        controller_json(128, std::nullopt),
        R"({"address": 128, "name": null, "manufacturer_code": null, "function": null, "identity_number": null})");
}

}  // namespace
}  // namespace halvex::ctl
