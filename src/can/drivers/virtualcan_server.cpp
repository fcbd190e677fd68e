#include "can/drivers/virtualcan_server.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QThread>

#include "threads/thread_mailbox.hpp"

namespace halvex::can {
namespace {

constexpr const char* SERVER_THREAD_NAME = "can-virtualcan-server";
constexpr unsigned long SERVER_JOIN_TIMEOUT_MS = 2000;

// Created once and never deleted: the server objects inside the plugin belong
// to this thread until the process ends.
struct ServerThread {
    QThread* thread = nullptr;
    threads::ThreadMailbox* mailbox = nullptr;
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
threads::ThreadMailbox* server_mailbox() {
    if (server_thread.thread == nullptr) {
        server_thread.thread = new QThread;
        server_thread.thread->setObjectName(SERVER_THREAD_NAME);
        server_thread.mailbox = new threads::ThreadMailbox;
        server_thread.mailbox->moveToThread(server_thread.thread);
        server_thread.thread->start();
        // Before the application object goes, while its thread can still be waited for.
        qAddPostRoutine(stop_server_thread);
    }
    return server_thread.thread->isRunning() ? server_thread.mailbox : nullptr;
}

struct Opened {
    QCanBusDevice* device = nullptr;
    QString error;
};

Opened create_and_connect(const QString& channel, QThread* target) {
    Opened opened;
    opened.device = QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), channel, &opened.error);
    if (opened.device == nullptr) {
        return opened;
    }
    // A refused channel shows only in the device's error.
    if (opened.device->error() == QCanBusDevice::NoError) {
        opened.device->connectDevice();
    }
    opened.device->moveToThread(target);
    return opened;
}

// One request at a time (callers hold server_mutex). It is handed over
// through these rather than through the posted call, so that every hand-over
// between the threads is one the standard library (and its checkers) can see.
struct Request {
    QString channel;
    QThread* target = nullptr;
    std::optional<Opened> opened;
};
std::mutex request_mutex;
std::condition_variable request_done;
Request* pending_request = nullptr;

void serve_request() {
    QString channel;
    QThread* target = nullptr;
    {
        std::scoped_lock lock(request_mutex);
        channel = pending_request->channel;
        target = pending_request->target;
    }
    Opened opened = create_and_connect(channel, target);
    // Notified under the lock: the waiter's wake-up then orders everything
    // after it (the end of the program included) after this call.
    std::scoped_lock lock(request_mutex);
    pending_request->opened = opened;
    request_done.notify_all();
}

}  // namespace

std::unique_ptr<QCanBusDevice> open_virtualcan_device(const std::string& channel, QThread* target, QString& error) {
    std::scoped_lock lock(server_mutex);
    threads::ThreadMailbox* mailbox = QCoreApplication::instance() != nullptr ? server_mailbox() : nullptr;
    if (mailbox == nullptr) {
        error = QStringLiteral("the virtual CAN server's thread has ended");
        return nullptr;
    }
    Request request{QString::fromStdString(channel), target, std::nullopt};
    std::unique_lock waiting(request_mutex);
    pending_request = &request;
    mailbox->post(&serve_request);
    request_done.wait(waiting, [&] { return request.opened.has_value(); });
    pending_request = nullptr;
    error = request.opened->error;
    return std::unique_ptr<QCanBusDevice>(request.opened->device);
}

}  // namespace halvex::can
