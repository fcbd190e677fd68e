/*
 * Converts a J1939 NAME between separate fields, one 64-bit number and eight bytes. One table of
 * shifts and widths serves both directions, so value() and from_value() agree on where each field
 * lies. The byte forms go through the number, and so do the header's comparisons, which makes the
 * higher-placed fields weigh more in the ordering.
 */
#include "j1939/name.hpp"

#include "j1939/wire.hpp"

namespace halvex::j1939 {
namespace {

// Position and width of each field in the 64-bit value (J1939-81).
struct FieldLayout {
    unsigned shift;
    unsigned width;
};

constexpr FieldLayout IDENTITY_NUMBER{0, 21};
constexpr FieldLayout MANUFACTURER_CODE{21, 11};
constexpr FieldLayout ECU_INSTANCE{32, 3};
constexpr FieldLayout FUNCTION_INSTANCE{35, 5};
constexpr FieldLayout FUNCTION{40, 8};
constexpr FieldLayout VEHICLE_SYSTEM{49, 7};  // bit 48 is reserved and sent as 0
constexpr FieldLayout VEHICLE_SYSTEM_INSTANCE{56, 4};
constexpr FieldLayout INDUSTRY_GROUP{60, 3};
constexpr FieldLayout ARBITRARY_ADDRESS_CAPABLE{63, 1};

// A width of 3 gives (1 << 3) - 1 = 7. The width must stay below 64 for the shift to be defined.
constexpr std::uint64_t mask(FieldLayout f) noexcept { return (std::uint64_t{1} << f.width) - 1; }

// Masks before shifting so that an oversized field cannot spill into its neighbour: an ECU
// instance of 9 becomes 9 & 7 = 1, placed at bit 32.
constexpr std::uint64_t place(FieldLayout f, std::uint64_t field) noexcept { return (field & mask(f)) << f.shift; }

// Inverse of place. T must be wide enough for the field, or the cast drops its upper bits; the
// 21-bit identity number needs 32 bits.
template <typename T>
constexpr T take(FieldLayout f, std::uint64_t value) noexcept {
    return static_cast<T>((value >> f.shift) & mask(f));
}

}  // namespace

std::uint64_t Name::value() const noexcept {
    return place(IDENTITY_NUMBER, identity_number) | place(MANUFACTURER_CODE, manufacturer_code) |
           place(ECU_INSTANCE, ecu_instance) | place(FUNCTION_INSTANCE, function_instance) | place(FUNCTION, function) |
           place(VEHICLE_SYSTEM, vehicle_system) | place(VEHICLE_SYSTEM_INSTANCE, vehicle_system_instance) |
           place(INDUSTRY_GROUP, industry_group) |
           place(ARBITRARY_ADDRESS_CAPABLE, arbitrary_address_capable ? 1U : 0U);
}

// Bit 48 belongs to no field and is dropped, so a number with that bit set comes back from value()
// without it.
Name Name::from_value(std::uint64_t value) noexcept {
    Name name;
    name.identity_number = take<std::uint32_t>(IDENTITY_NUMBER, value);
    name.manufacturer_code = take<std::uint16_t>(MANUFACTURER_CODE, value);
    name.ecu_instance = take<std::uint8_t>(ECU_INSTANCE, value);
    name.function_instance = take<std::uint8_t>(FUNCTION_INSTANCE, value);
    name.function = take<std::uint8_t>(FUNCTION, value);
    name.vehicle_system = take<std::uint8_t>(VEHICLE_SYSTEM, value);
    name.vehicle_system_instance = take<std::uint8_t>(VEHICLE_SYSTEM_INSTANCE, value);
    name.industry_group = take<std::uint8_t>(INDUSTRY_GROUP, value);
    name.arbitrary_address_capable = take<std::uint8_t>(ARBITRARY_ADDRESS_CAPABLE, value) != 0;
    return name;
}

std::array<std::uint8_t, 8> Name::to_bytes() const noexcept {
    std::array<std::uint8_t, 8> bytes{};
    write_little_endian(value(), bytes);
    return bytes;
}

Name Name::from_bytes(const std::array<std::uint8_t, 8>& bytes) noexcept {
    return from_value(read_little_endian(bytes));
}

}  // namespace halvex::j1939
