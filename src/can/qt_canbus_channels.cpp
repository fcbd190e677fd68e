#include "can/qt_canbus_channels.hpp"

#include <atomic>
#include <memory>

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusDeviceInfo>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include "can/adapter_drivers.hpp"

namespace halvex::can {

namespace {

// How long a virtualcan server on this machine may take to accept.
constexpr std::chrono::milliseconds VIRTUALCAN_ANSWER_BOUND{300};

bool present(const BusChannelInfo& info) {
    if (!plugin_creates_device(info.kind, info.channel)) {
        return false;
    }
    // Entries are probed one after another, so two silent virtualcan channels can add about 600
    // ms.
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
        // An error does not skip the plugin: any devices it still returned are listed too.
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

// The socket needs a thread with an event dispatcher, which the caller's
// thread (a worker of the standard library, say) may lack.
bool virtualcan_server_answers(const std::string& channel, std::chrono::milliseconds bound) {
    // Published by the prober and read after wait(), which orders the two
    // through Qt's own lock only: atomic, so that the order is ours.
    std::atomic<bool> answered{false};
    const std::unique_ptr<QThread> prober(QThread::create([&] {
        const QUrl url(QString::fromStdString(channel));
        const QString host = url.host().isEmpty() ? QStringLiteral("127.0.0.1") : url.host();
        QTcpSocket socket;
        socket.connectToHost(host, static_cast<quint16>(url.port(VIRTUALCAN_DEFAULT_PORT)));
        answered = socket.waitForConnected(static_cast<int>(bound.count()));
        socket.abort();
    }));
    prober->start();
    prober->wait();
    return answered.load();
}

BusChannelListing list_present_bus_channels() {
    BusChannelListing listing = list_bus_channels();
    std::erase_if(listing.channels, [](const BusChannelInfo& info) { return !present(info); });
    return listing;
}

}  // namespace halvex::can
