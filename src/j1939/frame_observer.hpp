// A look at every J1939 frame an Ecu receives from other nodes, before it is
// dispatched: for a table of who is on the bus, or a trace. It runs on the
// reception thread under the Ecu's lock, so it must be quick and must not
// call back into the Ecu.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "j1939/can_id.hpp"

namespace halvex::j1939 {

using FrameObserver = std::function<void(const CanId& id, std::span<const std::uint8_t> data, double timestamp)>;

}  // namespace halvex::j1939
