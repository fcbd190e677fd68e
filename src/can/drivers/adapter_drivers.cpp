#include "can/drivers/adapter_drivers.hpp"

#include <mutex>

#include "can/bus/bus_registry.hpp"
#include "can/drivers/qt_canbus_bus.hpp"
#include "can/drivers/qt_canbus_channels.hpp"
#include "can/drivers/qt_canbus_logging.hpp"
#include "can/drivers/serial_ports.hpp"
#include "can/drivers/slcan_bus.hpp"

namespace halvex::can {

namespace {

void register_qt_canbus_kinds() {
    quieten_qt_canbus_logging();
    for (const std::string& kind : qt_canbus_kinds()) {
        // Qt SerialBus has no SLCAN plugin today; should one appear, "slcan"
        // stays our own driver.
        if (kind == SLCAN_KIND) {
            continue;
        }
        register_bus_kind(
            kind,
            [kind](const std::string& channel, std::uint32_t bitrate) -> std::unique_ptr<Bus> {
                return QtCanBus::open(kind, channel, bitrate);
            },
            [kind] { return list_present_qt_canbus_channels(kind); });
    }
}

}  // namespace

void register_adapter_drivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_bus_kind(
            SLCAN_KIND,
            [](const std::string& channel, std::uint32_t bitrate) -> std::unique_ptr<Bus> {
                return SlcanBus::open(channel, bitrate);
            },
            list_slcan_channels);
        // Naming the plugins loads their metadata: only once they are asked for.
        register_bus_kind_finder(register_qt_canbus_kinds);
    });
}

}  // namespace halvex::can
