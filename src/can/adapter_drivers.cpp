/*
 * Registers the opener for "slcan" once per process, even if several threads call together; a
 * registration that throws is retried by the next call.
 */
#include "can/adapter_drivers.hpp"

#include <mutex>

#include "can/bus_registry.hpp"
#include "can/slcan_bus.hpp"

namespace halvex::can {

void register_adapter_drivers() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_bus_kind("slcan", [](const std::string& channel, std::uint32_t bitrate) -> std::unique_ptr<Bus> {
            return SlcanBus::open(channel, bitrate);
        });
    });
}

}  // namespace halvex::can
