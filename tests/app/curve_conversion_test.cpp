// The conversions between the curve editor's volts and the controller's
// millivolts, which must round the way the controller's values are shown.
#include <gtest/gtest.h>

#include "app/curve/curve_conversion.hpp"

namespace halvex::app {
namespace {

struct DeviceToScreen {
    std::uint32_t device_mv;
    double shown_v;
    std::uint32_t written_back_mv;
};

// Ties on the exact double go to the even digit: 0.125 is exact, 0.375 and
// 0.625 too, so they are true ties; 2.01 is not a tie and must survive.
constexpr DeviceToScreen DEVICE_TO_SCREEN[] = {
    {0, 0.0, 0},        {1250, 1.25, 1250}, {2010, 2.01, 2010},    {1234, 1.23, 1230},
    {125, 0.12, 120},   {375, 0.38, 380},   {625, 0.62, 620},      {5000, 5.0, 5000},
    {1235, 1.24, 1240}, {4999, 5.0, 5000},  {65535, 65.53, 65530},
};

TEST(CurveConversion, DeviceMillivoltsShowAtTenMillivoltResolutionAndWriteBack) {
    for (const auto& c : DEVICE_TO_SCREEN) {
        SCOPED_TRACE(c.device_mv);
        const protocol::ControlAnalogInCharacteristic device({{c.device_mv, 40}});
        const CurvePoints shown = convert_char_to_curve_points(device);
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown[0].voltage, c.shown_v);
        EXPECT_EQ(shown[0].power, 40.0);
        const auto back = convert_curve_points_to_char(shown);
        ASSERT_EQ(back.points.size(), 1U);
        EXPECT_EQ(back.points[0].v_in_mv, c.written_back_mv);
        EXPECT_EQ(back.points[0].fan_power_percent, 40U);
    }
}

struct ScreenToDevice {
    double voltage;
    std::uint32_t device_mv;
};

// Voltages that the drag rules produce as double sums and differences.
const ScreenToDevice SCREEN_TO_DEVICE[] = {
    {2.5, 2500}, {0.15 - 0.05, 100}, {1.25 + 0.05, 1300}, {3.75 - 0.05, 3700}, {0.1 + 0.2, 300}, {4.95, 4950},
};

TEST(CurveConversion, CurveVoltsAreSentAsNearestMillivolts) {
    for (const auto& c : SCREEN_TO_DEVICE) {
        SCOPED_TRACE(c.voltage);
        const auto device = convert_curve_points_to_char({{c.voltage, 75.0}});
        ASSERT_EQ(device.points.size(), 1U);
        EXPECT_EQ(device.points[0].v_in_mv, c.device_mv);
        EXPECT_EQ(device.points[0].fan_power_percent, 75U);
    }
}

TEST(CurveConversion, KeepsTheOrderOfAllPoints) {
    const protocol::ControlAnalogInCharacteristic device;
    const CurvePoints shown = convert_char_to_curve_points(device);
    const CurvePoints expected{{0.0, 0.0}, {1.25, 25.0}, {2.5, 50.0}, {3.75, 75.0}, {5.0, 100.0}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(convert_curve_points_to_char(shown), device);
}

// A point the editor still shows as it showed the controller's keeps the
// controller's millivolts; one the user moved snaps to the editor's grid.
TEST(CurveConversion, PointsLeftAloneKeepTheControllersMillivolts) {
    const protocol::ControlAnalogInCharacteristic device({{0, 0}, {1234, 25}, {2505, 50}, {3750, 75}, {5000, 100}});
    CurvePoints shown = convert_char_to_curve_points(device);
    ASSERT_EQ(shown[1].voltage, 1.23);
    shown[2] = {2.55, 50.0};  // moved sideways
    shown[3].power = 80.0;    // moved up: the voltage snaps with it
    const auto written = convert_curve_points_to_char(shown, device);
    const std::vector<protocol::ControlAnalogInCharacteristicPoint> expected{
        {0, 0}, {1234, 25}, {2550, 50}, {3750, 80}, {5000, 100}};
    EXPECT_EQ(written.points, expected);
    // A point moved back where it was shown is the controller's again.
    shown[2] = convert_char_to_curve_points(device)[2];
    EXPECT_EQ(convert_curve_points_to_char(shown, device).points[2].v_in_mv, 2505U);
}

}  // namespace
}  // namespace halvex::app
