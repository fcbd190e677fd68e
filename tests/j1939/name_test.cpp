/*
 * Pins how a J1939 NAME packs its fields into 64 bits and how two NAMEs compare. One test fixes
 * the exact number and wire bytes of the host's NAME, so the round trips that follow cannot pass
 * on a layout that is consistent but wrong. The others try the limits of the fields and the order
 * that decides an address conflict.
 */
#include "j1939/name.hpp"

#include <gtest/gtest.h>

#include "j1939/ecu_fixture.hpp"

namespace halvex::j1939 {
namespace {

using testing::host_name;

TEST(NameTest, HostNameHasTheFieldsAtTheirBitPositions) {
    // industry group 5 << 60, vehicle system instance 1 << 56, vehicle system 1 << 49,
    // function 1 << 40, function instance 1 << 35, manufacturer 1491 << 21
    EXPECT_EQ(host_name().value(), 0x51020108BA600000ULL);
    // The same number with its least significant byte first: 0x51, the top byte, goes last.
    const std::array<std::uint8_t, 8> wire{0x00, 0x00, 0x60, 0xBA, 0x08, 0x01, 0x02, 0x51};
    EXPECT_EQ(host_name().to_bytes(), wire);
    EXPECT_EQ(Name::from_bytes(wire), host_name());
}

TEST(NameTest, EveryFieldSurvivesTheRoundTrip) {
    // Each field gets the largest value its width allows, so a field stored or shifted too
    // narrowly would lose bits on the way back.
    Name all_set;
    all_set.arbitrary_address_capable = true;
    all_set.industry_group = 7;
    all_set.vehicle_system_instance = 15;
    all_set.vehicle_system = 127;
    all_set.function = 255;
    all_set.function_instance = 31;
    all_set.ecu_instance = 7;
    all_set.manufacturer_code = 2047;
    all_set.identity_number = 0x1FFFFF;
    for (const Name& name : {host_name(), all_set, Name{}}) {
        const Name back = Name::from_value(name.value());
        EXPECT_EQ(back.arbitrary_address_capable, name.arbitrary_address_capable);
        EXPECT_EQ(back.industry_group, name.industry_group);
        EXPECT_EQ(back.vehicle_system_instance, name.vehicle_system_instance);
        EXPECT_EQ(back.vehicle_system, name.vehicle_system);
        EXPECT_EQ(back.function, name.function);
        EXPECT_EQ(back.function_instance, name.function_instance);
        EXPECT_EQ(back.ecu_instance, name.ecu_instance);
        EXPECT_EQ(back.manufacturer_code, name.manufacturer_code);
        EXPECT_EQ(back.identity_number, name.identity_number);
        EXPECT_EQ(Name::from_bytes(name.to_bytes()), name);
    }
    // All bits but the reserved bit 48.
    EXPECT_EQ(all_set.value(), 0xFFFEFFFFFFFFFFFFULL);
}

// The identity number keeps 21 bits, 0x1FFFFF. Vehicle system keeps 7: 0x7F shifted by 49 gives
// 0x00FE000000000000, while an unmasked 0xFF would also set bit 56, the vehicle system instance.
TEST(NameTest, OversizedFieldsAreMaskedAndDoNotSpillIntoNeighbours) {
    Name name;
    name.identity_number = 0xFFFFFFFF;
    name.vehicle_system = 0xFF;
    EXPECT_EQ(name.value(), 0x00FE0000001FFFFFULL);
}

TEST(NameTest, TheLowerValueWinsAndTheTopFieldsWeighMost) {
    Name low = host_name();
    Name high = host_name();
    high.identity_number = 1;
    EXPECT_LT(low, high);
    // The capable flag is bit 63, so it outweighs the identity number in the lowest bits: capable
    // ranks above high although its identity number is 0.
    Name capable = host_name();
    capable.arbitrary_address_capable = true;
    EXPECT_GT(capable, high);
    EXPECT_NE(low, high);
    EXPECT_EQ(low, host_name());
}

}  // namespace
}  // namespace halvex::j1939
