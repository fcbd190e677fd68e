// The 64-bit J1939-81 NAME. On the wire least significant byte first; in an
// address contest the lower value wins.
#pragma once

#include <array>
#include <compare>
#include <cstdint>

namespace halvex::j1939 {

struct Name {
    bool arbitrary_address_capable = false;    // 1 bit  (bit 63)
    std::uint8_t industry_group = 0;           // 3 bits (60..62)
    std::uint8_t vehicle_system_instance = 0;  // 4 bits (56..59)
    std::uint8_t vehicle_system = 0;           // 7 bits (49..55), bit 48 reserved
    std::uint8_t function = 0;                 // 8 bits (40..47)
    std::uint8_t function_instance = 0;        // 5 bits (35..39)
    std::uint8_t ecu_instance = 0;             // 3 bits (32..34)
    std::uint16_t manufacturer_code = 0;       // 11 bits (21..31)
    std::uint32_t identity_number = 0;         // 21 bits (0..20)

    // Fields wider than their bit width are masked.
    [[nodiscard]] std::uint64_t value() const noexcept;
    [[nodiscard]] static Name from_value(std::uint64_t value) noexcept;
    [[nodiscard]] std::array<std::uint8_t, 8> to_bytes() const noexcept;
    [[nodiscard]] static Name from_bytes(const std::array<std::uint8_t, 8>& bytes) noexcept;

    friend bool operator==(const Name& a, const Name& b) noexcept { return a.value() == b.value(); }
    friend std::strong_ordering operator<=>(const Name& a, const Name& b) noexcept { return a.value() <=> b.value(); }
};

}  // namespace halvex::j1939
