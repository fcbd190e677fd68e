// Kept apart from the rest of the Ecu so that code which brings its own bus
// does not depend on the adapters.
#include "j1939/ecu.hpp"

namespace halvex::j1939 {

void Ecu::connect(const std::string& kind, const std::string& channel, std::uint32_t bitrate) {
    connect(can::open_bus(kind, channel, bitrate));
}

}  // namespace halvex::j1939
