/*
 * Maps an interface name to an opened bus: "slcan" opens the channel at the given bit rate,
 * "virtual" ignores the rate, and any other kind throws.
 */
#include <fmt/format.h>

#include "can/bus.hpp"
#include "can/slcan_bus.hpp"
#include "can/virtual_bus.hpp"
#include "core/errors.hpp"

namespace halvex::can {

std::unique_ptr<Bus> open_bus(const std::string& kind, const std::string& channel, std::uint32_t bitrate) {
    if (kind == "slcan") {
        return SlcanBus::open(channel, bitrate);
    }
    if (kind == "virtual") {
        return open_virtual_bus(channel);
    }
    throw InvalidValueError(fmt::format("Unknown CAN interface kind \"{}\".", kind));
}

}  // namespace halvex::can
