// Which of the Qt SerialBus channels can be opened now. The plugins list
// channels that are not there: a vendor plugin whose driver library is
// missing may still name a default channel, and the virtual CAN plugin
// always names its two channels, served or not.
#pragma once

#include <chrono>
#include <string>

#include "can/drivers/adapter_drivers.hpp"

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

// list_bus_channels() without the channels that cannot be opened now: those
// of a plugin that cannot make a device for them (its library is missing),
// and virtualcan channels whose server does not answer.
[[nodiscard]] BusChannelListing list_present_bus_channels();

}  // namespace halvex::can
