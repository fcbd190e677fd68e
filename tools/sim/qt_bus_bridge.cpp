/*
 * Takes the two adapter options off the command line, then couples the simulated bus to an adapter
 * by opening a handle on each and sending what one receives out on the other. Frames pass
 * unchanged and no state is kept beyond the two handles.
 */
#include "qt_bus_bridge.hpp"

#include <algorithm>

#include "can/drivers/adapter_drivers.hpp"
#include "core/errors.hpp"

namespace halvex::sim {
namespace {

constexpr std::uint32_t BUS_BITRATE = 250000;

// Removes "option VALUE" and returns the value, if the option is there.
std::optional<std::string> take_valued(std::vector<std::string>& arguments, const std::string& option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    if (found == arguments.end()) {
        return std::nullopt;
    }
    if (found + 1 == arguments.end()) {
        throw InvalidValueError(option + " needs a value.");
    }
    // Copied before the erase, which invalidates found. Only the first occurrence goes; a repeated
    // option stays behind for parse_command_line() to refuse as unknown.
    std::string value = *(found + 1);
    arguments.erase(found, found + 2);
    return value;
}

}  // namespace

// Has to run before parse_command_line(), which knows neither option.
std::optional<BusInterface> take_bus_interface(std::vector<std::string>& arguments) {
    const auto kind = take_valued(arguments, "--interface");
    const auto channel = take_valued(arguments, "--channel");
    if (!kind) {
        if (channel) {
            throw InvalidValueError("--channel needs --interface.");
        }
        return std::nullopt;
    }
    return BusInterface{*kind, channel.value_or("can0")};
}

std::string bus_interface_usage() {
    return "       halvex-sim --interface KIND [--channel NAME] [options above]\n"
           "Puts the controller on a CAN adapter of that kind instead (virtualcan, socketcan, ...;\n"
           "channel can0 unless given, e.g. tcp://127.0.0.1:PORT/can0) and prints the channel.\n";
}

QtBusBridge::QtBusBridge(const std::string& bus_channel, const BusInterface& adapter) {
    can::register_adapter_drivers();
    _simulated = can::open_bus("virtual", bus_channel, BUS_BITRATE);
    _adapter = can::open_bus(adapter.kind, adapter.channel, BUS_BITRATE);
    can::Bus& out = *_adapter;
    can::Bus& in = *_simulated;
    // Set only once both buses are open, since each receiver holds a reference to the other bus.
    _simulated->set_receiver([&out](const can::CanFrame& frame) { out.send(frame); });
    _adapter->set_receiver([&in](const can::CanFrame& frame) { in.send(frame); });
}

QtBusBridge::~QtBusBridge() { stop(); }

// Both receivers come off before either bus shuts down, so that no frame is forwarded to a bus
// that has already gone.
void QtBusBridge::stop() {
    if (_adapter) {
        _adapter->set_receiver(nullptr);
        _simulated->set_receiver(nullptr);
        _adapter->shutdown();
        _simulated->shutdown();
    }
}

}  // namespace halvex::sim
