#include "ctl_channel_probe.hpp"

#include <memory>

#include <QCanBus>
#include <QCanBusDevice>
#include <QHostAddress>
#include <QTcpSocket>

namespace halvex::ctl {

namespace {

// Qt's virtual CAN server listens here unless a channel names another port.
constexpr quint16 VIRTUALCAN_DEFAULT_PORT = 35468;
// A server on the loopback address answers in well under a millisecond; the
// bound only has to hold on a loaded machine.
constexpr int CONNECT_BOUND_MS = 500;

}  // namespace

bool virtualcan_server_answers() {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, VIRTUALCAN_DEFAULT_PORT);
    const bool answered = socket.waitForConnected(CONNECT_BOUND_MS);
    socket.abort();
    return answered;
}

bool plugin_creates_device(const std::string& kind, const std::string& channel) {
    QString error;
    const std::unique_ptr<QCanBusDevice> device(
        QCanBus::instance()->createDevice(QString::fromStdString(kind), QString::fromStdString(channel), &error));
    return device != nullptr && error.isEmpty();
}

}  // namespace halvex::ctl
