/*
 * Bridges callers on any thread to a Qt device owned by one worker thread. open() starts the
 * worker and blocks on a promise until the session has connected or failed; after that, send() and
 * shutdown() reach the worker only through jobs posted by the shared link. Both sides hold the
 * link by shared_ptr, so it outlives a worker that is left behind.
 */
#include "can/qt_canbus_bus.hpp"

#include <future>

#include <QCanBus>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "can/frame_check.hpp"
#include "can/qt_canbus_session.hpp"
#include "can/qt_thread_join.hpp"
#include "can/worker_thread.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"

namespace halvex::can {

struct QtCanBus::DeviceThread {
    std::unique_ptr<AdapterThread> thread;

    void join() { join_adapter_thread(thread, "The CAN device thread did not end in time; leaving it behind."); }
};

namespace {

std::unique_ptr<AdapterThread> start_device_thread(const std::shared_ptr<QtCanBusLink>& link, std::uint32_t bitrate,
                                                   std::shared_ptr<std::promise<void>> opened) {
    auto thread = std::make_unique<AdapterThread>(QT_CANBUS_THREAD_NAME, [link, bitrate, opened] {
        run_reporting_failures(QT_CANBUS_THREAD_NAME, [&] {
            // Built here and not in open(), because the session's event loop must belong to the
            // thread that runs it.
            QtCanBusSession session(link);
            if (auto error = session.open(bitrate)) {
                // The error reaches the caller through the promise; the plain return keeps it from
                // also leaving this function as an exception.
                opened->set_exception(std::make_exception_ptr(CanError(*error)));
                return;
            }
            // Releases open() before the loop starts. A later failure leaves through run()
            // instead, as the promise is already spent.
            opened->set_value();
            session.run();
        });
    });
    thread->start();
    return thread;
}

}  // namespace

std::unique_ptr<QtCanBus> QtCanBus::open(const std::string& kind, const std::string& channel, std::uint32_t bitrate) {
    if (QCoreApplication::instance() == nullptr) {
        throw CanError("The CAN bus on " + kind + " '" + channel + "' needs a Qt application object in the process.");
    }
    auto link = std::make_shared<QtCanBusLink>(kind, channel);
    auto opened = std::make_shared<std::promise<void>>();
    auto result = opened->get_future();
    auto device_thread = std::make_unique<DeviceThread>(DeviceThread{start_device_thread(link, bitrate, opened)});
    try {
        result.get();
    } catch (...) {
        device_thread->join();
        throw;
    }
    return std::unique_ptr<QtCanBus>(new QtCanBus(std::move(link), std::move(device_thread)));
}

QtCanBus::QtCanBus(std::shared_ptr<QtCanBusLink> link, std::unique_ptr<DeviceThread> thread)
    : _link(std::move(link)), _thread(std::move(thread)) {}

QtCanBus::~QtCanBus() { shutdown(); }

void QtCanBus::send(const CanFrame& frame) {
    check_frame(frame);
    _link->enqueue(frame);
}

void QtCanBus::set_receiver(Receiver receiver) { _link->receiver().set(std::move(receiver)); }

void QtCanBus::shutdown() {
    // True for the first call only, so the destructor does not join again after an explicit
    // shutdown().
    if (_link->begin_close()) {
        _thread->join();
    }
}

QtCanBusCounts QtCanBus::counts() const { return _link->counts(); }

std::vector<std::string> qt_canbus_kinds() {
    std::vector<std::string> kinds;
    for (const QString& plugin : QCanBus::instance()->plugins()) {
        kinds.push_back(plugin.toStdString());
    }
    return kinds;
}

}  // namespace halvex::can
