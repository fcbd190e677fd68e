// The adapter drivers this build ships, which need Qt: "slcan" (a serial-line
// adapter through Qt SerialPort) and one kind per Qt SerialBus plugin found
// at run time (qt_canbus_bus.hpp). Programs and the window call this once
// before they open a bus; calling it again does nothing.
#pragma once

#include <string>
#include <vector>

namespace halvex::can {

void register_adapter_drivers();

// One channel that a Qt SerialBus plugin reports, as open_bus() takes it.
struct BusChannelInfo {
    std::string kind;         // "socketcan", "virtualcan", ...
    std::string channel;      // "can0", "usb0", ...
    std::string description;  // the plugin's own words, may be empty
};

// A plugin that could not list its channels, such as a vendor plugin whose
// driver library is not installed.
struct BusKindProblem {
    std::string kind;
    std::string text;
};

struct BusChannelListing {
    std::vector<BusChannelInfo> channels;  // by kind, in the plugin's order
    std::vector<BusKindProblem> problems;
};

// What QCanBus::availableDevices() reports for every plugin. Serial ports
// (the "slcan" kind) are not part of it. Works without a Qt application object.
[[nodiscard]] BusChannelListing list_bus_channels();

}  // namespace halvex::can
