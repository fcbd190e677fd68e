/*
 * Keeps one process-wide table from a kind's name to the functions that open its buses and list
 * its channels; the virtual kind is there from the start. Finders are callbacks that register
 * further kinds. They wait in a queue until someone asks for the registered kinds or opens an
 * unknown one. Lookups copy the entry out of the table, so openers and listers run without the
 * registry's lock.
 */
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "can/bus/bus.hpp"
#include "can/bus/bus_registry.hpp"
#include "can/bus/virtual_bus.hpp"
#include "core/errors.hpp"

namespace halvex::can {

namespace {

struct KindEntry {
    BusOpener opener;
    ChannelLister lister;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, KindEntry> kinds{
        {"virtual", {[](const std::string& channel, std::uint32_t) { return open_virtual_bus(channel); }, {}}}};
    std::vector<std::function<void()>> finders;  // not run yet
    // Held while finders run, so that a second caller waits for what they find.
    std::mutex finding;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

void run_finders() {
    Registry& reg = registry();
    // Taken before the registry's lock, never after it. A finder must not ask for the registered
    // kinds or open an unknown one: this thread already holds the mutex, which is not recursive.
    std::scoped_lock finding(reg.finding);
    for (;;) {
        // The loop repeats because a finder may queue others. With two waiting, the first pass
        // runs both and the second finds the queue empty and returns.
        std::vector<std::function<void()>> pending;
        {
            std::scoped_lock guard(reg.mutex);
            pending.swap(reg.finders);
        }
        if (pending.empty()) {
            return;
        }
        // A finder registers its kinds, which takes the registry's lock.
        for (const auto& find_kinds : pending) {
            find_kinds();
        }
    }
}

std::optional<KindEntry> entry_of(const std::string& kind) {
    Registry& reg = registry();
    std::scoped_lock guard(reg.mutex);
    const auto found = reg.kinds.find(kind);
    if (found == reg.kinds.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

void register_bus_kind(const std::string& kind, BusOpener opener, ChannelLister lister) {
    Registry& reg = registry();
    std::scoped_lock guard(reg.mutex);
    // Registering a name again replaces its earlier entry.
    reg.kinds[kind] = {std::move(opener), std::move(lister)};
}

void register_bus_kind_finder(std::function<void()> find_kinds) {
    Registry& reg = registry();
    std::scoped_lock guard(reg.mutex);
    reg.finders.push_back(std::move(find_kinds));
}

std::vector<std::string> registered_bus_kinds() {
    run_finders();
    Registry& reg = registry();
    std::scoped_lock guard(reg.mutex);
    std::vector<std::string> kinds;
    kinds.reserve(reg.kinds.size());
    for (const auto& entry : reg.kinds) {
        kinds.push_back(entry.first);
    }
    return kinds;
}

// Runs no finders. A kind that is unknown or has no lister, as the virtual one, is skipped without
// a problem being listed.
BusChannelListing list_present_channels(const std::vector<std::string>& kinds) {
    BusChannelListing listing;
    for (const std::string& kind : kinds) {
        const std::optional<KindEntry> entry = entry_of(kind);
        if (!entry || !entry->lister) {
            continue;
        }
        BusChannelListing own = entry->lister();
        listing.channels.insert(listing.channels.end(), own.channels.begin(), own.channels.end());
        listing.problems.insert(listing.problems.end(), own.problems.begin(), own.problems.end());
    }
    return listing;
}

BusChannelListing list_present_channels_except(const std::string& except) {
    std::vector<std::string> kinds = registered_bus_kinds();
    std::erase(kinds, except);
    return list_present_channels(kinds);
}

std::unique_ptr<Bus> open_bus(const std::string& kind, const std::string& channel, std::uint32_t bitrate) {
    std::optional<KindEntry> entry = entry_of(kind);
    if (!entry) {
        // Only a miss runs the finders, so a kind already in the table opens without waiting for
        // them.
        run_finders();
        entry = entry_of(kind);
    }
    if (!entry) {
        throw InvalidValueError(fmt::format("Unknown CAN interface kind \"{}\".", kind));
    }
    // Opening may block for a while (a serial port, a driver): not under the lock.
    return entry->opener(channel, bitrate);
}

}  // namespace halvex::can
