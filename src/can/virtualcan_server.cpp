#include "can/virtualcan_server.hpp"

#include <mutex>

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace halvex::can {
namespace {

constexpr const char* SERVER_THREAD_NAME = "can-virtualcan-server";
constexpr unsigned long SERVER_JOIN_TIMEOUT_MS = 2000;

// Created once and never deleted: the server objects inside the plugin belong
// to this thread until the process ends.
struct ServerThread {
    QThread* thread = nullptr;
    QObject* context = nullptr;
};

std::mutex server_mutex;
ServerThread server_thread;

void stop_server_thread() {
    std::scoped_lock lock(server_mutex);
    if (server_thread.thread != nullptr) {
        server_thread.thread->quit();
        server_thread.thread->wait(SERVER_JOIN_TIMEOUT_MS);
    }
}

// Called with server_mutex held.
QObject* server_context() {
    if (server_thread.thread == nullptr) {
        server_thread.thread = new QThread;
        server_thread.thread->setObjectName(SERVER_THREAD_NAME);
        server_thread.context = new QObject;
        server_thread.context->moveToThread(server_thread.thread);
        server_thread.thread->start();
        // Before the application object goes, while its thread can still be waited for.
        qAddPostRoutine(stop_server_thread);
    }
    return server_thread.thread->isRunning() ? server_thread.context : nullptr;
}

QCanBusDevice* create_and_connect(const QString& channel, QThread* target, QString& error) {
    QCanBusDevice* device = QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), channel, &error);
    if (device == nullptr) {
        return nullptr;
    }
    // A refused channel shows only in the device's error.
    if (device->error() == QCanBusDevice::NoError) {
        device->connectDevice();
    }
    device->moveToThread(target);
    return device;
}

}  // namespace

std::unique_ptr<QCanBusDevice> open_virtualcan_device(const std::string& channel, QThread* target, QString& error) {
    const QString name = QString::fromStdString(channel);
    std::scoped_lock lock(server_mutex);
    QObject* context = QCoreApplication::instance() != nullptr ? server_context() : nullptr;
    if (context == nullptr) {
        error = QStringLiteral("the virtual CAN server's thread has ended");
        return nullptr;
    }
    QCanBusDevice* device = nullptr;
    QMetaObject::invokeMethod(
        context, [&] { device = create_and_connect(name, target, error); }, Qt::BlockingQueuedConnection);
    return std::unique_ptr<QCanBusDevice>(device);
}

}  // namespace halvex::can
