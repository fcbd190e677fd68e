// Which adapter kinds open_bus() knows, and which of their channels are
// present now. The registry itself is plain C++, so the J1939 stack and the
// access point link without any adapter driver; a program adds the drivers
// it ships (register_adapter_drivers()) before the first connection. "virtual"
// is always known.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "can/bus/bus.hpp"

namespace halvex::can {

// The kind of a serial-line adapter, the one every program offers first; its
// channels are the system's serial ports (register_adapter_drivers()).
inline constexpr const char* SLCAN_KIND = "slcan";

// One channel of an adapter kind, as open_bus() takes it.
struct BusChannelInfo {
    std::string kind;         // "slcan", "socketcan", "virtualcan", ...
    std::string channel;      // "/dev/ttyACM0", "COM3", "can0", ...
    std::string description;  // the adapter's or driver's own words, may be empty
    friend bool operator==(const BusChannelInfo&, const BusChannelInfo&) = default;
};

// A kind that could not list its channels, such as a vendor plugin whose
// driver library is not installed.
struct BusKindProblem {
    std::string kind;
    std::string text;
};

struct BusChannelListing {
    std::vector<BusChannelInfo> channels;
    std::vector<BusKindProblem> problems;
};

// Opens one bus on a channel at a bit rate; throws what open_bus() documents.
using BusOpener = std::function<std::unique_ptr<Bus>(const std::string& channel, std::uint32_t bitrate)>;

// The channels of one kind that can be opened now, in the kind's own order.
// May take a while (it may ask the system or a server), never opens one.
using ChannelLister = std::function<BusChannelListing()>;

// Adds a kind, or replaces the opener and lister of a kind already known.
// A kind without a lister offers no channels (they are given by name).
// Thread-safe.
void register_bus_kind(const std::string& kind, BusOpener opener, ChannelLister lister = {});

// Adds a way to find more kinds that are known only once looked for, such as
// plugins that must be loaded to be named. It runs once, outside the
// registry's lock, the first time the kinds are asked for or a kind is opened
// that is not known yet, and registers what it finds.
void register_bus_kind_finder(std::function<void()> find_kinds);

// Every known kind, sorted; runs the finders first.
[[nodiscard]] std::vector<std::string> registered_bus_kinds();

// The channels present now of each of kinds, kind after kind in the order
// given, with the problems of those that could not list theirs. Unknown
// kinds and kinds without a lister add nothing. Each lister runs on the
// caller's thread, outside the registry's lock.
[[nodiscard]] BusChannelListing list_present_channels(const std::vector<std::string>& kinds);

// list_present_channels() of every known kind but except, in name order:
// what is offered beside the serial ports, for instance.
[[nodiscard]] BusChannelListing list_present_channels_except(const std::string& except);

}  // namespace halvex::can
