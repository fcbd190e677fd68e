#include "can/drivers/qt_canbus_channels.hpp"

#include <cstdint>
#include <memory>

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusDeviceInfo>
#include <QUrl>

#include "can/drivers/adapter_drivers.hpp"
#include "can/drivers/tcp_probe.hpp"

namespace halvex::can {

namespace {

// How long a virtualcan server on this machine may take to accept.
constexpr std::chrono::milliseconds VIRTUALCAN_ANSWER_BOUND{300};

bool present(const BusChannelInfo& info) {
    if (!plugin_creates_device(info.kind, info.channel)) {
        return false;
    }
    return info.kind != "virtualcan" || virtualcan_server_answers(info.channel, VIRTUALCAN_ANSWER_BOUND);
}

}  // namespace

// A plugin refuses to make a device when the driver library it needs is
// missing; making one opens nothing.
bool plugin_creates_device(const std::string& kind, const std::string& channel) {
    QString error;
    const std::unique_ptr<QCanBusDevice> device(
        QCanBus::instance()->createDevice(QString::fromStdString(kind), QString::fromStdString(channel), &error));
    return device != nullptr && error.isEmpty();
}

BusChannelListing list_bus_channels() {
    BusChannelListing listing;
    for (const QString& plugin : QCanBus::instance()->plugins()) {
        QString error;
        const QList<QCanBusDeviceInfo> devices = QCanBus::instance()->availableDevices(plugin, &error);
        if (!error.isEmpty()) {
            listing.problems.push_back({plugin.toStdString(), error.trimmed().toStdString()});
        }
        for (const QCanBusDeviceInfo& device : devices) {
            listing.channels.push_back(
                {plugin.toStdString(), device.name().toStdString(), device.description().toStdString()});
        }
    }
    return listing;
}

bool virtualcan_server_answers(const std::string& channel, std::chrono::milliseconds bound) {
    const QUrl url(QString::fromStdString(channel));
    const std::string host = url.host().isEmpty() ? std::string("127.0.0.1") : url.host().toStdString();
    return tcp_server_answers(host, static_cast<std::uint16_t>(url.port(VIRTUALCAN_DEFAULT_PORT)), bound);
}

BusChannelListing list_present_bus_channels() {
    BusChannelListing listing = list_bus_channels();
    std::erase_if(listing.channels, [](const BusChannelInfo& info) { return !present(info); });
    return listing;
}

}  // namespace halvex::can
