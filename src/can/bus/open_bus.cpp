#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "can/bus/bus.hpp"
#include "can/bus/bus_registry.hpp"
#include "can/bus/virtual_bus.hpp"
#include "core/errors.hpp"

namespace halvex::can {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, BusOpener> openers{
        {"virtual", [](const std::string& channel, std::uint32_t) { return open_virtual_bus(channel); }}};
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void register_bus_kind(const std::string& kind, BusOpener opener) {
    Registry& reg = registry();
    std::scoped_lock guard(reg.mutex);
    reg.openers[kind] = std::move(opener);
}

std::vector<std::string> registered_bus_kinds() {
    Registry& reg = registry();
    std::scoped_lock guard(reg.mutex);
    std::vector<std::string> kinds;
    kinds.reserve(reg.openers.size());
    for (const auto& entry : reg.openers) {
        kinds.push_back(entry.first);
    }
    return kinds;
}

std::unique_ptr<Bus> open_bus(const std::string& kind, const std::string& channel, std::uint32_t bitrate) {
    BusOpener opener;
    {
        Registry& reg = registry();
        std::scoped_lock guard(reg.mutex);
        const auto found = reg.openers.find(kind);
        if (found == reg.openers.end()) {
            throw InvalidValueError(fmt::format("Unknown CAN interface kind \"{}\".", kind));
        }
        opener = found->second;
    }
    // Opening may block for a while (a serial port, a driver): not under the lock.
    return opener(channel, bitrate);
}

}  // namespace halvex::can
