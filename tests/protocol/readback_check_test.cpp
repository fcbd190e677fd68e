// The verdict after a write and the differences it leaves out.
#include <gtest/gtest.h>

#include "protocol/readback_check.hpp"

namespace halvex::protocol {
namespace {

MsgConfig written_config() {
    return MsgConfig(MsgConfigStatus::STATUS_OK, ControlMotorType::BLDC, ControlInput::ANALOG_CHANNEL,
                     ControlTemperaturePreset::TEMP_120_170, ControlFuseSetting::AMPS_20_4,
                     ControlBldcSetting::ON_POLARITY_NORMAL, ControlBldcSetting::OFF,
                     ControlRelaySetting::DRIVE_POSITIVE, ControlPwmInPolarity::NORMAL,
                     ControlAnalogInCharacteristic());
}

struct Case {
    const char* name;
    void (*change)(MsgConfig&);
    bool matches;
    std::vector<std::string> differences;
};

const Case CASES[] = {
    {"identical", [](MsgConfig&) {}, true, {}},
    {"busy status", [](MsgConfig& c) { c.config_status = MsgConfigStatus::STATUS_BUSY; }, false, {}},
    {"fuse", [](MsgConfig& c) { c.control_fuse_setting = ControlFuseSetting::AMPS_6_0; }, false, {}},
    {"motor", [](MsgConfig& c) { c.control_motor_type = ControlMotorType::DC; }, false, {}},
    {"input", [](MsgConfig& c) { c.control_input = ControlInput::PWM; }, false, {}},
    {"temperature", [](MsgConfig& c) { c.control_temp_preset = ControlTemperaturePreset::TEMP_160_210; }, false, {}},
    {"relay only",
     [](MsgConfig& c) { c.control_relay_setting = ControlRelaySetting::DRIVE_NEGATIVE; },
     true,
     {"relay setting (wrote 1, read 2)"}},
    {"outputs and polarity",
     [](MsgConfig& c) {
         c.control_bldc_1_setting = ControlBldcSetting::OFF;
         c.control_bldc_2_setting = ControlBldcSetting::ON_POLARITY_INVERTED;
         c.control_pwm_in_polarity = ControlPwmInPolarity::INVERTED;
     },
     true,
     {"BLDC 1 setting (wrote 1, read 0)", "BLDC 2 setting (wrote 0, read 2)", "PWM input polarity (wrote 0, read 1)"}},
    {"curve point",
     [](MsgConfig& c) {
         c.control_analog_in_characteristic.points[3] = {3700, 80};
     },
     true,
     {"curve point 3 (wrote 3750 mV 75 %, read 3700 mV 80 %)"}},
    {"missing curve point",
     [](MsgConfig& c) { c.control_analog_in_characteristic.points.pop_back(); },
     true,
     {"curve point 4 (wrote 5000 mV 100 %, read nothing)"}},
    {"fuse and relay",
     [](MsgConfig& c) {
         c.control_fuse_setting = ControlFuseSetting::AMPS_50_6;
         c.control_relay_setting = ControlRelaySetting::DISABLED;
     },
     false,
     {"relay setting (wrote 1, read 0)"}},
};

TEST(ReadbackCheck, VerdictComparesFiveFieldsAndTheRestIsNamed) {
    const MsgConfig written = written_config();
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        MsgConfig read = written;
        c.change(read);
        EXPECT_EQ(readback_matches(written, read), c.matches);
        EXPECT_EQ(readback_differences(written, read), c.differences);
    }
}

TEST(ReadbackCheck, WarningJoinsTheDifferencesIntoOneSentence) {
    EXPECT_EQ(readback_warning({}), "");
    EXPECT_EQ(
        readback_warning({"relay setting (wrote 1, read 2)", "curve point 0 (wrote 0 mV 0 %, read 10 mV 0 %)"}),
        "Read-back differs from what was written: relay setting (wrote 1, read 2), curve point 0 (wrote 0 mV 0 %, "
        "read 10 mV 0 %)");
}

}  // namespace
}  // namespace halvex::protocol
