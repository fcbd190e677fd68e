/*
 * Checks the conversions between wire numbers, enumeration members and their names. The typed
 * tests run the same properties over each listed enumeration, taking its members from members_of,
 * so they need no expected values of their own. The plain tests then pin chosen numbers, names,
 * the member order and the logged form as literals, which catches a table that is consistent in
 * itself but wrong.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {
namespace {

// Properties every wire enumeration must have, checked over its whole table and
// over every byte value, so a table line with a wrong value or name shows up.
template <typename E>
class WireEnumTest : public ::testing::Test {};

using WireEnums = ::testing::Types<MsgConfigStatus, ControlInput, ControlMotorType, ControlTemperaturePreset,
                                   ControlFuseSetting, ControlBldcSetting, ControlRelaySetting, ControlPwmInPolarity>;
// An enumeration added to WireEnums gets all the typed tests below; the suite has to be declared
// before the first of them.
TYPED_TEST_SUITE(WireEnumTest, WireEnums);

TYPED_TEST(WireEnumTest, MembersRiseAndConvertBothWays) {
    const auto members = members_of<TypeParam>();
    ASSERT_FALSE(members.empty());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const TypeParam member = members[i];
        // The first member has no predecessor. The comparison is strict, so two members sharing a
        // value fail as well.
        if (i > 0) {
            EXPECT_LT(value_of(members[i - 1]), value_of(member));
        }
        EXPECT_EQ(from_value<TypeParam>(value_of(member)), member);
    }
}

TYPED_TEST(WireEnumTest, EveryOtherByteFailsNamingNumberAndEnumeration) {
    std::set<unsigned> listed;
    for (const TypeParam member : members_of<TypeParam>()) {
        listed.insert(value_of(member));
    }
    // The counter is wider than a byte, so it can reach 256, the first number that would wrap to
    // 0, and the loop still ends.
    for (unsigned value = 0; value <= 256; ++value) {
        if (listed.contains(value)) {
            continue;
        }
        const std::string expected = std::to_string(value) + " is not a valid " + std::string(enum_name<TypeParam>());
        try {
            (void)from_value<TypeParam>(value);
            // Records the failure without leaving the test, so the remaining values are still
            // tried.
            ADD_FAILURE() << value << " was accepted";
        } catch (const InvalidValueError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

// Relies on 255 being a member of none of the listed enumerations.
TYPED_TEST(WireEnumTest, NameOfAValueOutsideTheTableFails) {
    // A byte forced into the type without from_value has no member name.
    EXPECT_THROW((void)name_of(static_cast<TypeParam>(255)), InvalidValueError);
}

TEST(WireEnum, ValuesAndNamesOfTheWireTable) {
    EXPECT_EQ(value_of(MsgConfigStatus::STATUS_EINVAL), 234);
    EXPECT_EQ(value_of(MsgConfigStatus::STATUS_BUSY), 240);
    EXPECT_EQ(value_of(ControlFuseSetting::AMPS_50_6), 9);
    EXPECT_EQ(value_of(ControlTemperaturePreset::TEMP_160_210), 6);
    EXPECT_EQ(name_of(ControlFuseSetting::AMPS_20_4), "AMPS_20_4");
    EXPECT_EQ(name_of(ControlBldcSetting::ON_POLARITY_INVERTED), "ON_POLARITY_INVERTED");
    EXPECT_EQ(enum_name<ControlMotorType>(), "ControlMotorType");
    EXPECT_EQ(enum_name<ControlPwmInPolarity>(), "ControlPwmInPolarity");
}

TEST(WireEnum, PickerOrderOfFuseAndTemperatureMembers) {
    std::string fuses;
    for (const auto member : members_of<ControlFuseSetting>()) {
        fuses += std::string(name_of(member)) + " ";
    }
    // Each name is followed by a space, hence the one at the end. A missing, added or moved member
    // changes the string.
    EXPECT_EQ(fuses,
              "AMPS_6_0 AMPS_10_4 AMPS_14_8 AMPS_20_4 AMPS_24_8 AMPS_30_1 AMPS_34_3 AMPS_39_1 AMPS_44_5 AMPS_50_6 ");
    std::string temperatures;
    for (const auto member : members_of<ControlTemperaturePreset>()) {
        temperatures += std::string(name_of(member)) + " ";
    }
    EXPECT_EQ(temperatures,
              "TEMP_100_150 TEMP_110_160 TEMP_120_170 TEMP_130_180 TEMP_140_190 TEMP_150_200 TEMP_160_210 ");
}

TEST(WireEnum, FromValueEdgeCases) {
    EXPECT_EQ(from_value<MsgConfigStatus>(234), MsgConfigStatus::STATUS_EINVAL);
    // AMPS_50_6 is 9 and TEMP_160_210 is 6, so 10 and 7 are the first numbers past them. Status 1
    // lies below STATUS_EINVAL (234), so an upper limit alone would not reject it.
    EXPECT_THROW((void)from_value<ControlFuseSetting>(10), InvalidValueError);
    EXPECT_THROW((void)from_value<ControlTemperaturePreset>(7), InvalidValueError);
    EXPECT_THROW((void)from_value<MsgConfigStatus>(1), InvalidValueError);
    // Wider than a byte: must not wrap onto a member.
    EXPECT_THROW((void)from_value<ControlMotorType>(256), InvalidValueError);
    try {
        (void)from_value<ControlMotorType>(7);
        ADD_FAILURE() << "7 was accepted";
    } catch (const InvalidValueError& e) {
        // Both sides are C strings, so the text is compared and not the pointers.
        EXPECT_STREQ(e.what(), "7 is not a valid ControlMotorType");
    }
}

TEST(WireEnum, LogOutputIsTheDecimalNumber) {
    EXPECT_EQ(fmt::format("{}", MsgConfigStatus::STATUS_BUSY), "240");
    EXPECT_EQ(fmt::format("status {}, fuse {}", MsgConfigStatus::STATUS_EINVAL, ControlFuseSetting::AMPS_20_4),
              "status 234, fuse 3");
    std::ostringstream out;
    // Streaming is checked apart from fmt: a byte streamed as a character would give the character
    // with code 6, not the digit.
    out << ControlTemperaturePreset::TEMP_160_210;
    EXPECT_EQ(out.str(), "6");
}

}  // namespace
}  // namespace halvex::protocol
