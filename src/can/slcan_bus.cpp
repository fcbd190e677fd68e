/*
 * Presents a serial SLCAN adapter as a bus while a worker thread owns the port. Callers encode
 * frames on their own thread and append the bytes to the shared link, whose posted jobs make the
 * worker's session write them. open() waits on a promise until the port is open or has failed, and
 * shutdown() asks the link to close before it joins the worker.
 */
#include "can/slcan_bus.hpp"

#include <future>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "can/frame_check.hpp"
#include "can/qt_thread_join.hpp"
#include "can/slcan_codec.hpp"
#include "can/slcan_link.hpp"
#include "can/slcan_port_session.hpp"
#include "can/worker_thread.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"

namespace halvex::can {

struct SlcanBus::PortThread {
    std::unique_ptr<AdapterThread> thread;

    void join() { join_adapter_thread(thread, "The SLCAN port thread did not end in time; leaving it behind."); }
};

namespace {

std::unique_ptr<AdapterThread> start_port_thread(const std::shared_ptr<SlcanLink>& link, std::string startup,
                                                 std::shared_ptr<std::promise<void>> opened) {
    auto thread = std::make_unique<AdapterThread>(SLCAN_THREAD_NAME, [link, startup = std::move(startup), opened] {
        const ThreadLinkScope scope(link->id());
        run_reporting_failures(SLCAN_THREAD_NAME, [&] {
            SlcanPortSession session(link);
            if (auto error = session.open(startup)) {
                opened->set_exception(std::make_exception_ptr(SerialPortError(*error)));
                return;
            }
            // Success means that the port is open and the startup commands were passed to it, not
            // that the adapter accepted them.
            opened->set_value();
            session.run();
        });
    });
    thread->start();
    return thread;
}

}  // namespace

std::unique_ptr<SlcanBus> SlcanBus::open(const std::string& channel, std::uint32_t bitrate) {
    // Built first, so that a bit rate without a code throws before a thread or port exists. The
    // close comes ahead of the others because an adapter accepts a bit rate only while its channel
    // is closed.
    const std::string startup = slcan::close_command() + slcan::bitrate_command(bitrate) + slcan::open_command();
    if (QCoreApplication::instance() == nullptr) {
        throw CanError("The SLCAN bus on '" + channel + "' needs a Qt application object in the process.");
    }
    auto link = std::make_shared<SlcanLink>(channel, bitrate);
    auto opened = std::make_shared<std::promise<void>>();
    auto result = opened->get_future();
    auto port_thread = std::make_unique<PortThread>(PortThread{start_port_thread(link, startup, opened)});
    try {
        result.get();
    } catch (...) {
        // The worker is already returning here; joining it first means the port is released before
        // the caller sees the error.
        port_thread->join();
        throw;
    }
    return std::unique_ptr<SlcanBus>(new SlcanBus(std::move(link), std::move(port_thread)));
}

SlcanBus::SlcanBus(std::shared_ptr<SlcanLink> link, std::unique_ptr<PortThread> thread)
    : _link(std::move(link)), _thread(std::move(thread)) {}

SlcanBus::~SlcanBus() { shutdown(); }

void SlcanBus::send(const CanFrame& frame) { _link->enqueue(slcan::encode_frame(frame)); }

bool SlcanBus::send_reporting_written(const CanFrame& frame, std::function<void()> written) {
    // The link stores the notice with the queue's length after the append: if 20 bytes wait and
    // this frame adds 27, it falls due at 47.
    _link->enqueue(slcan::encode_frame(frame), std::move(written));
    return true;
}

void SlcanBus::set_receiver(Receiver receiver) { _link->receiver().set(std::move(receiver)); }

void SlcanBus::shutdown() {
    // Only the first caller joins; a later or concurrent call returns at once, without waiting for
    // the thread.
    if (_link->begin_close()) {
        _thread->join();
    }
}

slcan::ReaderCounts SlcanBus::counts() const { return _link->counts(); }

std::exception_ptr SlcanBus::failure() const { return _link->failure(); }

LinkId SlcanBus::link_id() const { return _link->id(); }

std::uint64_t SlcanBus::refused_frames() const { return _link->refused_frames(); }

}  // namespace halvex::can
