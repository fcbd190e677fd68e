// Which of the Qt SerialBus channels can be opened now: each plugin kind's
// channel lister for the adapter registry. The plugins list channels that are
// not there: a vendor plugin whose driver library is missing may still name a
// default channel, and the virtual CAN plugin always names its two channels,
// served or not.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "can/bus/bus_registry.hpp"

namespace halvex::can {

// The virtual CAN plugin's server port when a channel names none.
inline constexpr int VIRTUALCAN_DEFAULT_PORT = 35468;

// Whether the server of a virtualcan channel ("can0", or
// "tcp://HOST:PORT/can0") accepts a connection within bound. Never starts a
// server of its own, which opening the channel would.
[[nodiscard]] bool virtualcan_server_answers(const std::string& channel, std::chrono::milliseconds bound);

// Whether the plugin of kind can make a device for channel: one whose driver
// library is missing cannot. Nothing is opened.
[[nodiscard]] bool plugin_creates_device(const std::string& kind, const std::string& channel);

// What QCanBus::availableDevices() reports for the plugin of kind, present or
// not, with the plugin's problem when it could not list. Works without a Qt
// application object.
[[nodiscard]] BusChannelListing list_qt_canbus_channels(const std::string& kind);

struct ChannelProbes {
    std::function<bool()> virtualcan_server_answers;
    std::function<bool(const std::string& kind, const std::string& channel)> creates_device;
};

// The channels of listing that are really there: none of a kind whose plugin
// could not list or cannot create a device for it (its vendor library is
// missing), and none of Qt's virtual CAN bus unless its server answers, which
// is asked once a listing and only for a virtual channel. Each kind's problem
// is kept once.
[[nodiscard]] BusChannelListing present_channels(BusChannelListing listing, const ChannelProbes& probes);

// present_channels() of list_qt_canbus_channels(kind), asking the virtual
// CAN server on this machine's default port: the lister that
// register_adapter_drivers() gives each plugin kind.
[[nodiscard]] BusChannelListing list_present_qt_canbus_channels(const std::string& kind);

}  // namespace halvex::can
