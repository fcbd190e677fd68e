// Which adapter kinds open_bus() knows. The registry itself is plain C++, so
// the J1939 stack and the access point link without any adapter driver; a
// program adds the drivers it ships (register_adapter_drivers()) before the
// first connection. "virtual" is always known.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "can/bus/bus.hpp"

namespace halvex::can {

// The kind of a serial-line adapter, the one every program offers first.
inline constexpr const char* SLCAN_KIND = "slcan";

// Opens one bus on a channel at a bit rate; throws what open_bus() documents.
using BusOpener = std::function<std::unique_ptr<Bus>(const std::string& channel, std::uint32_t bitrate)>;

// Adds a kind, or replaces the opener of a kind already known. Thread-safe.
void register_bus_kind(const std::string& kind, BusOpener opener);

// Every known kind, sorted.
[[nodiscard]] std::vector<std::string> registered_bus_kinds();

}  // namespace halvex::can
