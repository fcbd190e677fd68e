/*
 * Checks the point list of ControlAnalogInCharacteristic: five default points on one straight
 * line, and a given list kept unchanged whatever its order, values or length.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {
namespace {

using Points = std::vector<ControlAnalogInCharacteristicPoint>;

TEST(ControlAnalogInCharacteristic, DefaultIsTheStraightLineInFivePoints) {
    const Points expected{{0, 0}, {1250, 25}, {2500, 50}, {3750, 75}, {5000, 100}};
    EXPECT_EQ(ControlAnalogInCharacteristic().points, expected);
}

TEST(ControlAnalogInCharacteristic, KeepsAGivenSequenceExactly) {
    // Neither sorted nor limited nor padded to five.
    const Points given{{4000, 90}, {100, 200}, {65535, 0}};
    EXPECT_EQ(ControlAnalogInCharacteristic(given).points, given);
    // An empty list stays empty; it does not fall back to the default points.
    EXPECT_TRUE(ControlAnalogInCharacteristic(Points{}).points.empty());
}

}  // namespace
}  // namespace halvex::protocol
