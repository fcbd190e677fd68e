#include "can/virtualcan_server.hpp"

#include <memory>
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

// Opening a device asks the plugin to start the server; the device itself is
// not needed after that.
void start_from_this_thread(const QString& channel) {
    std::unique_ptr<QCanBusDevice> device(QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), channel));
    if (device && device->error() == QCanBusDevice::NoError) {
        device->connectDevice();
    }
}

}  // namespace

void ensure_virtualcan_server(const std::string& channel) {
    const QString name = QString::fromStdString(channel);
    std::scoped_lock lock(server_mutex);
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    QObject* context = server_context();
    if (context == nullptr || QThread::currentThread() == server_thread.thread) {
        return;
    }
    QMetaObject::invokeMethod(
        context, [name] { start_from_this_thread(name); }, Qt::BlockingQueuedConnection);
}

}  // namespace halvex::can
