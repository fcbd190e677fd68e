/*
 * Checks rounding to decimals and its text form against exact values, and that an index past the
 * curve's points gives no dragged result.
 */
#include <gtest/gtest.h>

#include "app/curve/curve_points.hpp"

namespace halvex::app {
namespace {

TEST(DecimalRounding, ExactTiesGoToTheEvenDigit) {
    struct Case {
        double value;
        double rounded;
    };
    // 0.125, 0.375 and 0.625 are exact in binary, so they are true ties; 3 * 0.05 carries a binary
    // error that rounding must remove.
    const Case cases[] = {{0.125, 0.12}, {0.375, 0.38}, {0.625, 0.62},    {1.25, 1.25},
                          {2.01, 2.01},  {1.234, 1.23}, {3 * 0.05, 0.15}, {0.1 + 0.2, 0.3}};
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_decimals(c.value, 2), c.rounded) << c.value;
    }
    EXPECT_EQ(fixed_decimal_text(3.75 - 0.05, 2), "3.70");
    EXPECT_EQ(fixed_decimal_text(95.0, 0), "95");
}

TEST(DraggedPoint, IndexBeyondThePointsMovesNothing) {
    EXPECT_FALSE(dragged_point(initial_curve_points(), 5, 1.0, 50.0));
}

}  // namespace
}  // namespace halvex::app
