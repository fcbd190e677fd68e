// A J1939 message as subscribers of a controller application receive it,
// multi-packet messages already reassembled.
#pragma once

#include <cstdint>
#include <vector>

namespace halvex::j1939 {

inline constexpr std::uint8_t GLOBAL_ADDRESS = 255;
inline constexpr std::uint8_t NULL_ADDRESS = 254;
inline constexpr std::uint32_t PGN_REQUEST = 59904;          // 0xEA00
inline constexpr std::uint32_t PGN_ADDRESS_CLAIMED = 60928;  // 0xEE00
inline constexpr std::uint32_t PGN_TP_CM = 60416;            // 0xEC00
inline constexpr std::uint32_t PGN_TP_DT = 60160;            // 0xEB00
inline constexpr std::uint32_t PGN_ACKNOWLEDGEMENT = 59392;  // 0xE800

struct Message {
    std::uint8_t priority = 6;
    // For PDU1 groups (PDU format < 240) the PDU specific byte is cleared: the
    // destination is in `destination`, not in the PGN.
    std::uint32_t pgn = 0;
    std::uint8_t source = NULL_ADDRESS;
    std::uint8_t destination = GLOBAL_ADDRESS;
    double timestamp = 0.0;  // wall clock seconds; of the last frame for multi-packet messages
    std::vector<std::uint8_t> data;
};

}  // namespace halvex::j1939
