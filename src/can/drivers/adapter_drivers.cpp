#include "can/drivers/adapter_drivers.hpp"

#include <mutex>

#include "can/bus/bus_registry.hpp"
#include "can/drivers/qt_canbus_bus.hpp"
#include "can/drivers/qt_canbus_logging.hpp"
#include "can/drivers/slcan_bus.hpp"

namespace halvex::can {

void register_adapter_drivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        quieten_qt_canbus_logging();
        // Qt SerialBus has no SLCAN plugin today; should one appear, "slcan"
        // stays our own driver, registered last.
        for (const std::string& kind : qt_canbus_kinds()) {
            register_bus_kind(kind, [kind](const std::string& channel, std::uint32_t bitrate) -> std::unique_ptr<Bus> {
                return QtCanBus::open(kind, channel, bitrate);
            });
        }
        register_bus_kind(SLCAN_KIND, [](const std::string& channel, std::uint32_t bitrate) -> std::unique_ptr<Bus> {
            return SlcanBus::open(channel, bitrate);
        });
    });
}

}  // namespace halvex::can
