// The verdict after a write and the differences it leaves out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocol/session/readback_check.hpp"
#include "support/example_record.hpp"

namespace halvex::protocol {
namespace {

// One row changes a copy of the written record and holds both answers expected for it: the
// verdict, and the exact texts in the order they are given. A plain function pointer is enough for
// the change, since the lambdas capture nothing.
struct Case {
    const char* name;
    void (*change)(MsgConfig&);
    bool matches;
    std::vector<std::string> differences;
};

// The verdict and the texts are separate answers. A busy status fails the verdict but yields no
// text, because the status has its own message in readback_status_problem; a changed relay yields
// a text but leaves the verdict true.
const Case CASES[] = {
    {"identical", [](MsgConfig&) {}, true, {}},
    {"busy status", [](MsgConfig& c) { c.config_status = MsgConfigStatus::STATUS_BUSY; }, false, {}},
    {"fuse",
     [](MsgConfig& c) { c.control_fuse_setting = ControlFuseSetting::AMPS_6_0; },
     false,
     {"Fuse: wrote 20 [A], read 5 [A]"}},
    {"motor",
     [](MsgConfig& c) { c.control_motor_type = ControlMotorType::DC; },
     false,
     {"Motor type: wrote BLDC, read DC"}},
    {"input",
     [](MsgConfig& c) { c.control_input = ControlInput::PWM; },
     false,
     {"Control input: wrote 0-5V sensor, read PWM Input (20-150Hz)"}},
    {"temperature",
     [](MsgConfig& c) { c.control_temp_preset = ControlTemperaturePreset::TEMP_160_210; },
     false,
     {"Temperature: wrote 120 ~ 170 [\u00B0F], read 160 ~ 210 [\u00B0F]"}},
    {"relay only",
     [](MsgConfig& c) { c.control_relay_setting = ControlRelaySetting::DRIVE_NEGATIVE; },
     true,
     {"Relay: wrote Drive Positive, read Drive Negative"}},
    {"outputs and polarity",
     [](MsgConfig& c) {
         // Three settings outside the verdict change at once: the write still counts as matched,
         // and the texts follow the order of the fields.
         c.control_bldc_1_setting = ControlBldcSetting::OFF;
         c.control_bldc_2_setting = ControlBldcSetting::ON_POLARITY_INVERTED;
         c.control_pwm_in_polarity = ControlPwmInPolarity::INVERTED;
     },
     true,
     {"BLDC 1: wrote On \xE2\x80\x93 Normal, read Off", "BLDC 2: wrote Off, read On \xE2\x80\x93 Inverted",
      "PWM In Polarity: wrote Normal, read Inverted"}},
    {"curve point",
     [](MsgConfig& c) {
         // Points are numbered from 1 in the texts, so index 3 is named as point 4, and 3700 mV
         // shows as 3.70 V.
         c.control_analog_in_characteristic.points[3] = {3700, 80};
     },
     true,
     {"Curve point 4: wrote 3.75 V / 75 %, read 3.70 V / 80 %"}},
    {"missing curve point",
     [](MsgConfig& c) { c.control_analog_in_characteristic.points.pop_back(); },
     true,
     {"Curve point 5: wrote 5.00 V / 100 %, read no point"}},
    {"fuse and relay",
     [](MsgConfig& c) {
         // The fuse alone turns the verdict false here; the relay is still listed after it.
         c.control_fuse_setting = ControlFuseSetting::AMPS_50_6;
         c.control_relay_setting = ControlRelaySetting::DISABLED;
     },
     false,
     {"Fuse: wrote 20 [A], read 50 [A]", "Relay: wrote Drive Positive, read Disabled"}},
};

// The verdict looks at five fields; every field that differs is named.
TEST(ReadbackCheck, VerdictComparesFiveFieldsAndEveryDifferenceIsNamed) {
    const MsgConfig written = testing::example_record();
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        MsgConfig read = written;
        c.change(read);
        EXPECT_EQ(readback_matches(written, read), c.matches);
        EXPECT_EQ(readback_differences(written, read), c.differences);
    }
}

// A device value off the editor's 10 mV grid keeps its third decimal.
TEST(ReadbackCheck, CurvePointsAreNamedInVoltsAndPercent) {
    const MsgConfig written = testing::example_record();
    MsgConfig read = written;
    // 5 mV needs the third decimal and reads 0.005 V, while 2010 mV is on the grid and reads 2.01
    // V. Points 2 and 5 stay as written and so add no text.
    read.control_analog_in_characteristic.points[0] = {5, 0};
    read.control_analog_in_characteristic.points[2] = {2010, 50};
    read.control_analog_in_characteristic.points[3] = {1234, 75};
    EXPECT_EQ(readback_differences(written, read),
              (std::vector<std::string>{"Curve point 1: wrote 0.00 V / 0 %, read 0.005 V / 0 %",
                                        "Curve point 3: wrote 2.50 V / 50 %, read 2.01 V / 50 %",
                                        "Curve point 4: wrote 3.75 V / 75 %, read 1.234 V / 75 %"}));
}

TEST(ReadbackCheck, AnotherStatusIsNamedAsTheReasonNothingCompares) {
    // No text means that the status does not stand in the way of a comparison. The number in a
    // text is the status byte itself, 240 for busy and 234 for invalid settings.
    const struct {
        MsgConfigStatus status;
        std::optional<std::string> problem;
    } cases[] = {
        {MsgConfigStatus::STATUS_OK, std::nullopt},
        {MsgConfigStatus::STATUS_BUSY, "The read-back was answered with status 240: the device is busy"},
        {MsgConfigStatus::STATUS_EINVAL, "The read-back was answered with status 234: invalid settings"},
    };
    for (const auto& c : cases) {
        MsgConfig read = testing::example_record();
        read.config_status = c.status;
        EXPECT_EQ(readback_status_problem(read), c.problem);
    }
}

TEST(ReadbackCheck, WarningJoinsTheDifferencesIntoOneSentence) {
    // An empty list gives an empty sentence, so no bare heading is left when nothing differs.
    EXPECT_EQ(readback_warning({}), "");
    // The texts hold commas of their own; the semicolon marks where one ends and the next begins.
    EXPECT_EQ(readback_warning({"Relay: wrote Drive Positive, read Drive Negative",
                                "Curve point 1: wrote 0.00 V / 0 %, read 0.01 V / 0 %"}),
              "Read-back differs from what was written: Relay: wrote Drive Positive, read Drive Negative; Curve "
              "point 1: wrote 0.00 V / 0 %, read 0.01 V / 0 %");
}

}  // namespace
}  // namespace halvex::protocol
