/*
 * Gathers the channels a Qt plugin names and filters out those that cannot be used. Listing stores
 * a plugin's error beside whatever devices came with it, and the filter then works on that
 * listing, dropping the channels of a kind that has a problem while keeping the problem itself.
 * Its checks on devices and the virtual server come in as functions, so the filter makes no Qt or
 * network call of its own.
 */
#include "can/drivers/qt_canbus_channels.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusDeviceInfo>
#include <QUrl>

#include "can/drivers/tcp_probe.hpp"

namespace halvex::can {

namespace {

// A server on the loopback address answers in well under a millisecond; the
// bound only has to hold on a loaded machine.
constexpr std::chrono::milliseconds VIRTUALCAN_ANSWER_BOUND{500};

bool has_problem(const BusChannelListing& listing, const std::string& kind) {
    return std::any_of(listing.problems.begin(), listing.problems.end(),
                       [&](const BusKindProblem& problem) { return problem.kind == kind; });
}

// The first problem of a kind wins and the order stays: {a, x}, {b, y}, {a, z} becomes {a, x}, {b,
// y}.
std::vector<BusKindProblem> each_kind_once(const std::vector<BusKindProblem>& problems) {
    std::vector<BusKindProblem> once;
    for (const BusKindProblem& problem : problems) {
        if (std::none_of(once.begin(), once.end(), [&](const auto& kept) { return kept.kind == problem.kind; })) {
            once.push_back(problem);
        }
    }
    return once;
}

}  // namespace

// A plugin refuses to make a device when the driver library it needs is
// missing; making one opens nothing.
bool plugin_creates_device(const std::string& kind, const std::string& channel) {
    QString error;
    const std::unique_ptr<QCanBusDevice> device(
        QCanBus::instance()->createDevice(QString::fromStdString(kind), QString::fromStdString(channel), &error));
    // A device that comes with an error text counts as refused too. The trial device is destroyed
    // on return.
    return device != nullptr && error.isEmpty();
}

BusChannelListing list_qt_canbus_channels(const std::string& kind) {
    BusChannelListing listing;
    QString error;
    const QList<QCanBusDeviceInfo> devices =
        QCanBus::instance()->availableDevices(QString::fromStdString(kind), &error);
    if (!error.isEmpty()) {
        listing.problems.push_back({kind, error.trimmed().toStdString()});
    }
    for (const QCanBusDeviceInfo& device : devices) {
        listing.channels.push_back({kind, device.name().toStdString(), device.description().toStdString()});
    }
    return listing;
}

bool virtualcan_server_answers(const std::string& channel, std::chrono::milliseconds bound) {
    const QUrl url(QString::fromStdString(channel));
    const std::string host = url.host().isEmpty() ? std::string("127.0.0.1") : url.host().toStdString();
    return tcp_server_answers(host, static_cast<std::uint16_t>(url.port(VIRTUALCAN_DEFAULT_PORT)), bound);
}

BusChannelListing present_channels(BusChannelListing listing, const ChannelProbes& probes) {
    listing.problems = each_kind_once(listing.problems);
    std::optional<bool> server;  // asked once, and only for a virtual channel
    std::vector<BusChannelInfo> present;
    for (BusChannelInfo& info : listing.channels) {
        // Tested before the probes, so a kind already known to have failed costs no device
        // creation or connection attempt.
        if (has_problem(listing, info.kind)) {
            continue;
        }
        if (info.kind == "virtualcan") {
            // This tests whether an answer is stored, not what it was: a false is reused as well,
            // so two virtual channels with no server wait out the bound once, not twice.
            server = server ? server : probes.virtualcan_server_answers();
            if (!*server) {
                continue;
            }
        } else if (!probes.creates_device(info.kind, info.channel)) {
            continue;
        }
        // Moving empties the entry in listing.channels, which is replaced as a whole after the
        // loop.
        present.push_back(std::move(info));
    }
    listing.channels = std::move(present);
    return listing;
}

BusChannelListing list_present_qt_canbus_channels(const std::string& kind) {
    return present_channels(
        list_qt_canbus_channels(kind),
        {[] { return virtualcan_server_answers("", VIRTUALCAN_ANSWER_BOUND); }, plugin_creates_device});
}

}  // namespace halvex::can
