/*
 * Compares an expected configuration record with one that was read and checks the resulting list
 * of texts, which is empty when only the status differs.
 */
#include "config_compare.hpp"

#include <gtest/gtest.h>

#include "support/example_record.hpp"

namespace halvex::ctl {
namespace {

using namespace protocol;

MsgConfig record() { return halvex::testing::example_record(); }

TEST(ConfigCompare, EqualRecordsDifferInNothingWhateverTheirStatus) {
    MsgConfig busy = record();
    busy.config_status = MsgConfigStatus::STATUS_BUSY;
    EXPECT_TRUE(config_differences(record(), busy).empty());
}

TEST(ConfigCompare, NamesEverySettingAndPointThatDiffersByItsKey) {
    MsgConfig read = record();
    read.control_motor_type = ControlMotorType::DC;
    read.control_pwm_in_polarity = ControlPwmInPolarity::INVERTED;
    // The example curve has five points, so changing index 2 gives a line with both values, while
    // the added sixth point, index 5, has no counterpart and is reported as "expected nothing".
    read.control_analog_in_characteristic.points[2] = {2600, 40};
    read.control_analog_in_characteristic.points.push_back({5000, 100});
    EXPECT_EQ(config_differences(record(), read),
              (std::vector<std::string>{
                  "control_motor_type: expected BLDC, read DC",
                  "control_pwm_in_polarity: expected NORMAL, read INVERTED",
                  "control_analog_in_characteristic[2]: expected [2500, 50], read [2600, 40]",
                  "control_analog_in_characteristic[5]: expected nothing, read [5000, 100]",
              }));
}

}  // namespace
}  // namespace halvex::ctl
