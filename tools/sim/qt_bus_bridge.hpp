// Puts the simulated bus on an adapter of another kind (a Qt virtual CAN bus,
// a SocketCAN interface): every frame of the simulated nodes goes out on the
// adapter, every frame from the adapter reaches the simulated nodes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "can/bus/bus.hpp"

namespace halvex::sim {

struct BusInterface {
    std::string kind;     // an adapter kind of open_bus(), such as "virtualcan"
    std::string channel;  // "can0", "tcp://127.0.0.1:35468/can0", ...
};

// Takes "--interface KIND" and "--channel NAME" out of the arguments; the
// channel defaults to "can0". Throws InvalidValueError for a missing value or
// a channel without an interface.
[[nodiscard]] std::optional<BusInterface> take_bus_interface(std::vector<std::string>& arguments);
[[nodiscard]] std::string bus_interface_usage();

class QtBusBridge {
public:
    // Joins the simulated bus named bus_channel and opens the adapter at
    // 250 kbit/s; throws what open_bus() throws.
    QtBusBridge(const std::string& bus_channel, const BusInterface& adapter);
    ~QtBusBridge();
    QtBusBridge(const QtBusBridge&) = delete;
    QtBusBridge& operator=(const QtBusBridge&) = delete;

    void stop();

private:
    std::unique_ptr<can::Bus> _simulated;
    std::unique_ptr<can::Bus> _adapter;
};

}  // namespace halvex::sim
