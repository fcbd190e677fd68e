// The in-process bus: every node opened on the same channel name sees the
// frames the other nodes send (never its own), on its own reception thread,
// in the order they were sent, stamped with the wall clock when sent. Used by
// tests and the simulator to join several nodes in one process.
#pragma once

#include <memory>
#include <string>

#include "can/bus/bus.hpp"

namespace halvex::can {

std::unique_ptr<Bus> open_virtual_bus(const std::string& channel);

}  // namespace halvex::can
