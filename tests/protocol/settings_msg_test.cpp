/*
 * Checks how CanSettingsMsg turns a settings record into payload bytes and back. The message holds
 * both forms: serialize fills data from config, parse fills config from data, and construction
 * does neither, so a test sets up one side, makes the call and compares the other. The example
 * payload is the common reference: three bytes of tag and group, the status at offset 3, eight
 * setting bytes at 4 to 11, then five points of two little-endian 16-bit numbers, 12 + 5 * 4 = 32
 * bytes. Helpers patch or cut it to make bad and short payloads.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/record/settings_table.hpp"
#include "support/example_record.hpp"

namespace halvex::protocol {

// Readable failure output for records.
void PrintTo(const MsgConfig& c, std::ostream* out) {
    *out << "MsgConfig{" << c.config_status;
    for (const SettingRow& setting : settings_table()) {
        *out << ' ' << static_cast<unsigned>(setting.value_in(c));
    }
    *out << " [";
    for (const auto& p : c.control_analog_in_characteristic.points) {
        *out << " (" << p.v_in_mv << ", " << p.fan_power_percent << ")";
    }
    *out << " ]}";
}

namespace {

using Payload = std::vector<std::uint8_t>;
using Points = std::vector<ControlAnalogInCharacteristicPoint>;

// The example record on the wire.
const Payload EXAMPLE_PAYLOAD{0x73, 0xA6, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01, 0x00, 0x01,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0xE2, 0x04, 0x19, 0x00, 0xC4, 0x09,
                              0x32, 0x00, 0xA6, 0x0E, 0x4B, 0x00, 0x88, 0x13, 0x64, 0x00};

// Takes the payload by value, so the shared example stays as it is. An offset past the end throws
// from at() instead of writing outside the bytes.
Payload patched(Payload payload, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    for (const auto& [offset, value] : changes) {
        payload.at(offset) = value;
    }
    return payload;
}

Payload example_with(std::size_t offset, std::uint8_t value) { return patched(EXAMPLE_PAYLOAD, {{offset, value}}); }

// Keeps the first length bytes of the example and appends the tail, so example_prefix(16, {0x03})
// is 17 bytes long. The length must not exceed 32, because the iterator arithmetic has no bounds
// check.
Payload example_prefix(std::size_t length, Payload tail = {}) {
    Payload payload(EXAMPLE_PAYLOAD.begin(), EXAMPLE_PAYLOAD.begin() + static_cast<std::ptrdiff_t>(length));
    payload.insert(payload.end(), tail.begin(), tail.end());
    return payload;
}

MsgConfig example_with_status(MsgConfigStatus status) {
    MsgConfig config = testing::example_record();
    config.config_status = status;
    return config;
}

MsgConfig example_with_points(Points points) {
    MsgConfig config = testing::example_record();
    config.control_analog_in_characteristic = ControlAnalogInCharacteristic(std::move(points));
    return config;
}

// A record unlike every decoded one, to see that a failed parse keeps it.
MsgConfig earlier_config() {
    // Every field differs from the example record, from which the decoded records of the parse
    // table are built, so a parse that stored some fields before failing would show.
    return {.config_status = MsgConfigStatus::STATUS_EINVAL,
            .control_motor_type = ControlMotorType::DC,
            .control_input = ControlInput::PWM,
            .control_temp_preset = ControlTemperaturePreset::TEMP_160_210,
            .control_fuse_setting = ControlFuseSetting::AMPS_50_6,
            .control_bldc_1_setting = ControlBldcSetting::ON_POLARITY_INVERTED,
            .control_bldc_2_setting = ControlBldcSetting::ON_POLARITY_INVERTED,
            .control_relay_setting = ControlRelaySetting::DRIVE_NEGATIVE,
            .control_pwm_in_polarity = ControlPwmInPolarity::INVERTED,
            .control_analog_in_characteristic =
                ControlAnalogInCharacteristic(Points{{7, 7}, {6, 6}, {5, 5}, {4, 4}, {3, 3}})};
}

TEST(CanSettingsMsg, EncodesTheExampleByteForByte) {
    CanSettingsMsg msg(testing::example_record());
    EXPECT_TRUE(msg.data.empty()) << "construction must not encode";
    msg.serialize();
    EXPECT_EQ(msg.data, EXAMPLE_PAYLOAD);
    EXPECT_EQ(msg.data.size(), CanSettingsMsg::DATA_LENGTH);
}

TEST(CanSettingsMsg, RoundTripGivesTheSameRecord) {
    // The points are in no order and reach 65535, so a codec that sorted, clamped or checked them
    // would not give them back.
    const Points odd_curve{{5000, 0}, {65535, 65535}, {1, 2}, {0, 100}, {4999, 1}};
    for (const MsgConfig& original : {testing::example_record(), earlier_config(), example_with_points(odd_curve)}) {
        CanSettingsMsg encoder(original);
        encoder.serialize();
        CanSettingsMsg decoder(encoder.data);
        EXPECT_FALSE(decoder.config) << "construction must not decode";
        decoder.parse();
        EXPECT_EQ(decoder.config, original);
    }
}

TEST(CanSettingsMsg, PayloadLengthFollowsThePointCount) {
    // One point gives 12 + 4 = 16 bytes, with no padding up to five points. The digits show the
    // byte order: 0x1234 goes out as 34 12 and 0xABCD as CD AB.
    CanSettingsMsg msg(example_with_points(Points{{0x1234, 0xABCD}}));
    msg.serialize();
    EXPECT_EQ(msg.data, example_prefix(12, {0x34, 0x12, 0xCD, 0xAB}));
}

TEST(CanSettingsMsg, ConstructionNeedsARecordOrBytes) {
    try {
        // An empty payload counts as no bytes, so having no record either leaves nothing to work
        // from.
        CanSettingsMsg msg(std::nullopt, Payload{});
        ADD_FAILURE() << "constructed from nothing";
    } catch (const InvalidValueError& e) {
        EXPECT_STREQ(e.what(), "config or data must be provided.");
    }
    EXPECT_THROW(CanSettingsMsg{Payload{}}, InvalidValueError);
    EXPECT_NO_THROW(CanSettingsMsg(testing::example_record(), Payload{}));
    // A single byte is enough to construct; whether it makes a valid payload is left to parse.
    EXPECT_NO_THROW(CanSettingsMsg(std::nullopt, Payload{0x00}));
}

TEST(CanSettingsMsg, SerializeWithoutARecordFailsAndKeepsTheBytes) {
    CanSettingsMsg msg(EXAMPLE_PAYLOAD);
    EXPECT_THROW(msg.serialize(), InvalidValueError);
    EXPECT_EQ(msg.data, EXAMPLE_PAYLOAD);
}

// The record holds point values wider than 16 bits, so the range check comes in serialize, where
// two bytes are written per value, and not when the record is built.
TEST(CanSettingsMsg, PointValueBeyondSixteenBitsFailsToEncode) {
    struct Case {
        Points points;
        std::string message;
    };
    // The message counts points from 0, unlike the read-back texts: 65536 sits in the second pair
    // and is reported as point 1. The second case puts the bad value in the very last field, after
    // nine that encode well.
    const Case cases[] = {
        {{{0, 0}, {65536, 0}}, "Characteristic point 1 v_in_mv 65536 does not fit in 16 bits."},
        {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {5000, 70000}},
         "Characteristic point 4 fan_power_percent 70000 does not fit in 16 bits."},
    };
    for (const Case& c : cases) {
        // The bytes are filled beforehand so that a buffer cleared or half written by the failing
        // call would show.
        CanSettingsMsg msg(example_with_points(c.points), EXAMPLE_PAYLOAD);
        try {
            msg.serialize();
            ADD_FAILURE() << "encoded " << c.message;
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(msg.data, EXAMPLE_PAYLOAD) << "a failed encoding must leave the bytes alone";
    }
}

// A payload can fail in two ways, told apart by exception type: a byte that is no member of its
// enumeration gives InvalidValueError, a missing byte gives OutOfRangeError.
enum class Outcome { ACCEPTED, INVALID_VALUE, OUT_OF_RANGE };

// The answer to a write is judged by its status byte alone, whatever the
// rest holds; a payload that ends before it holds no status.
TEST(CanSettingsMsg, StatusOfAPayloadIsItsFourthByte) {
    EXPECT_EQ(CanSettingsMsg::status_of(EXAMPLE_PAYLOAD), std::optional<std::uint8_t>(0));
    EXPECT_EQ(CanSettingsMsg::status_of(Payload{0x73, 0xA6, 0x00, 0x07}), std::optional<std::uint8_t>(7));
    EXPECT_EQ(CanSettingsMsg::status_of(example_with(4, 0xEE)), std::optional<std::uint8_t>(0));
    EXPECT_EQ(CanSettingsMsg::status_of(example_prefix(3)), std::nullopt);
    EXPECT_EQ(CanSettingsMsg::status_of(Payload{}), std::nullopt);
}

// Only our definer's fan controller group is ours; a payload too short to
// name its group names none.
TEST(CanSettingsMsg, TheFanControllerGroupIsTheTagAndGroupOfTheFirstThreeBytes) {
    EXPECT_TRUE(CanSettingsMsg::is_fan_controller_group(EXAMPLE_PAYLOAD));
    // Three bytes name the group although they carry no status, so this check can pass where
    // status_of gives nothing.
    EXPECT_TRUE(CanSettingsMsg::is_fan_controller_group(example_prefix(3)));
    EXPECT_FALSE(CanSettingsMsg::is_fan_controller_group(example_prefix(2)));
    EXPECT_FALSE(CanSettingsMsg::is_fan_controller_group(Payload{}));
    // STATUS_OFFSET is 3, the number of bytes before the status. Each in turn becomes 0x01, which
    // differs from 0x73, 0xA6 and 0x00, so a check that skipped one would be caught.
    for (std::size_t byte = 0; byte < CanSettingsMsg::STATUS_OFFSET; ++byte) {
        EXPECT_FALSE(CanSettingsMsg::is_fan_controller_group(example_with(byte, 0x01))) << "byte " << byte;
    }
}

// The name also becomes the test's name, with characters other than letters and digits replaced by
// underscores, so two rows must still differ after that.
struct ParseCase {
    const char* name;
    Payload payload;
    Outcome outcome;
    std::optional<MsgConfig> decoded;  // when accepted
    std::string message;               // when failed: the error text
};

// What a payload of just 12 bytes decodes to: the curve is filled up to five points with zeros.
const Points ZERO_POINTS(5, ControlAnalogInCharacteristicPoint{0, 0});

// The rows pin down two rules for short payloads. Bytes up to offset 11 are required, and they are
// checked in order with no length test beforehand: 11 bytes with status 1 fail on the status, not
// on the missing polarity. From offset 12 on, a missing byte counts as zero: 17 bytes ending in
// 0x03 give the second point 3 mV and 0 %, and 19 bytes keep its 0x19 as 25 %.
std::vector<ParseCase> parse_cases() {
    using enum Outcome;
    const auto invalid = [](const char* name, Payload payload, const char* message) {
        return ParseCase{name, std::move(payload), INVALID_VALUE, std::nullopt, message};
    };
    const auto too_short = [](const char* name, Payload payload, const char* message) {
        return ParseCase{name, std::move(payload), OUT_OF_RANGE, std::nullopt, message};
    };
    const auto accepted = [](const char* name, Payload payload, MsgConfig decoded) {
        return ParseCase{name, std::move(payload), ACCEPTED, std::move(decoded), ""};
    };
    return {
        accepted("example", EXAMPLE_PAYLOAD, testing::example_record()),
        too_short("empty", {}, "Settings payload of 0 bytes ends before the MsgConfigStatus byte at offset 3."),
        too_short("three bytes", example_prefix(3),
                  "Settings payload of 3 bytes ends before the MsgConfigStatus byte at offset 3."),
        too_short("status only", example_prefix(4),
                  "Settings payload of 4 bytes ends before the ControlMotorType byte at offset 4."),
        accepted("status busy", example_with(3, 240), example_with_status(MsgConfigStatus::STATUS_BUSY)),
        accepted("status einval", example_with(3, 234), example_with_status(MsgConfigStatus::STATUS_EINVAL)),
        invalid("status 1", example_with(3, 1), "1 is not a valid MsgConfigStatus"),
        invalid("motor type 2", example_with(4, 2), "2 is not a valid ControlMotorType"),
        invalid("control input 3", example_with(5, 3), "3 is not a valid ControlInput"),
        invalid("temperature 7", example_with(6, 7), "7 is not a valid ControlTemperaturePreset"),
        invalid("fuse 10", example_with(7, 10), "10 is not a valid ControlFuseSetting"),
        invalid("bldc 1 is 3", example_with(8, 3), "3 is not a valid ControlBldcSetting"),
        invalid("bldc 2 is 255", example_with(9, 255), "255 is not a valid ControlBldcSetting"),
        invalid("relay 3", example_with(10, 3), "3 is not a valid ControlRelaySetting"),
        invalid("pwm polarity 2", example_with(11, 2), "2 is not a valid ControlPwmInPolarity"),
        // The first bad byte in payload order wins.
        invalid("status and motor bad", patched(EXAMPLE_PAYLOAD, {{3, 1}, {4, 9}}), "1 is not a valid MsgConfigStatus"),
        too_short("11 bytes all valid", example_prefix(11),
                  "Settings payload of 11 bytes ends before the ControlPwmInPolarity byte at offset 11."),
        invalid("11 bytes status 1", patched(example_prefix(11), {{3, 1}}), "1 is not a valid MsgConfigStatus"),
        invalid("11 bytes relay 3", patched(example_prefix(11), {{10, 3}}), "3 is not a valid ControlRelaySetting"),
        accepted("12 bytes", example_prefix(12), example_with_points(ZERO_POINTS)),
        accepted("pair cut after first byte", example_prefix(16, {0x03}),
                 example_with_points({{0, 0}, {3, 0}, {0, 0}, {0, 0}, {0, 0}})),
        accepted("second pair member cut", example_prefix(19),
                 example_with_points({{0, 0}, {1250, 0x19}, {0, 0}, {0, 0}, {0, 0}})),
        accepted("last field cut", example_prefix(30, {0x05}),
                 example_with_points({{0, 0}, {1250, 25}, {2500, 50}, {3750, 75}, {5000, 5}})),
        accepted("bytes after 31 ignored", example_prefix(32, {0xFF, 0xFF, 0xFF, 0x01}), testing::example_record()),
        accepted("tag and group not checked", patched(EXAMPLE_PAYLOAD, {{0, 0x00}, {1, 0xFF}, {2, 7}}),
                 testing::example_record()),
        accepted("largest point values", example_prefix(12, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,    0,    0,    0,
                                                             0,    0,    0,    0,    0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
                 example_with_points({{65535, 65535}, {0, 0}, {0, 0}, {0, 0}, {65535, 65535}})),
    };
}

// GoogleTest picks this up by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, DecodesOrFailsWithTheRightKind) {
    const ParseCase& c = GetParam();
    // Both a record and bytes are given, so a failed parse has an earlier record to leave
    // untouched.
    CanSettingsMsg msg(earlier_config(), c.payload);
    std::string failure;
    Outcome outcome = Outcome::ACCEPTED;
    try {
        msg.parse();
    } catch (const InvalidValueError& e) {
        outcome = Outcome::INVALID_VALUE;
        failure = e.what();
    } catch (const OutOfRangeError& e) {
        outcome = Outcome::OUT_OF_RANGE;
        failure = e.what();
    }
    ASSERT_EQ(outcome, c.outcome) << failure;
    if (outcome == Outcome::ACCEPTED) {
        EXPECT_EQ(msg.config, c.decoded);
    } else {
        EXPECT_EQ(failure, c.message);
        EXPECT_EQ(msg.config, earlier_config()) << "a failed parse must leave the record unchanged";
    }
    EXPECT_EQ(msg.data, c.payload) << "parsing must not touch the bytes";
}

INSTANTIATE_TEST_SUITE_P(Payloads, ParseTable, ::testing::ValuesIn(parse_cases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 // GoogleTest accepts letters, digits and underscores in these
                                 // names. The cast is needed because isalnum is undefined for a
                                 // negative char.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace halvex::protocol
