// One CAN frame as the bus layer carries it. Plain data, no I/O.
#pragma once

#include <array>
#include <cstdint>

namespace halvex::can {

struct CanFrame {
    std::uint32_t id = 0;  // 29 bits when extended, else 11 bits
    bool extended = true;
    bool remote = false;
    std::uint8_t dlc = 0;  // 0..8
    std::array<std::uint8_t, 8> data{};
    double timestamp = 0.0;  // wall clock, seconds since the epoch; set on reception

    friend bool operator==(const CanFrame& a, const CanFrame& b) {
        // The timestamp is when we saw it, not part of what was sent.
        return a.id == b.id && a.extended == b.extended && a.remote == b.remote && a.dlc == b.dlc && a.data == b.data;
    }
};

}  // namespace halvex::can
