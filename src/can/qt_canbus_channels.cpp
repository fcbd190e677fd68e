#include <QCanBus>
#include <QCanBusDeviceInfo>

#include "can/adapter_drivers.hpp"

namespace halvex::can {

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

}  // namespace halvex::can
