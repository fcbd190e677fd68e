#include "can/drivers/adapter_bus.hpp"

#include <future>
#include <utility>

#include <QCoreApplication>

#include <fmt/format.h>

#include "can/codec/frame_check.hpp"
#include "can/drivers/qt_thread_join.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"

namespace halvex::can {
namespace {

// Makes and opens the session, and hands the outcome to the opening thread
// whatever it is: that thread waits for nothing else.
std::unique_ptr<AdapterSession> open_session(const AdapterBus::SessionFactory& make_session,
                                             const std::shared_ptr<AdapterLink>& link, std::promise<void>& opened) {
    std::unique_ptr<AdapterSession> session;
    std::exception_ptr error;
    try {
        session = make_session(link);
        error = session->open();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        opened.set_exception(error);
        return nullptr;
    }
    opened.set_value();
    return session;
}

}  // namespace

AdapterBus::AdapterBus(const Names& names, SessionFactory make_session, std::chrono::milliseconds open_bound)
    : _link(std::make_shared<AdapterLink>(names.bus, names.thread)),
      _late_warning(std::string("The ") + names.thread_role + " did not end in time; leaving it behind.") {
    if (QCoreApplication::instance() == nullptr) {
        throw CanError("The " + names.bus + " needs a Qt application object in the process.");
    }
    _link->set_open_deadline(std::chrono::steady_clock::now() + open_bound);
    auto opened = std::make_shared<std::promise<void>>();
    auto result = opened->get_future();
    _thread =
        std::make_unique<AdapterThread>(names.thread, [link = _link, make_session = std::move(make_session), opened] {
            const ThreadLinkScope scope(link->id());
            run_reporting_failures(link->thread_name(), [&] {
                if (const auto session = open_session(make_session, link, *opened)) {
                    session->run();
                }
            });
        });
    _thread->start();
    if (result.wait_for(open_bound) != std::future_status::ready) {
        give_up_opening(names, open_bound);
    }
    try {
        result.get();
    } catch (...) {
        join();
        throw;
    }
}

AdapterBus::~AdapterBus() { AdapterBus::shutdown(); }

void AdapterBus::send(const CanFrame& frame) {
    check_frame(frame);
    _link->enqueue(frame, {});
}

bool AdapterBus::send_reporting_written(const CanFrame& frame, std::function<void()> written) {
    check_frame(frame);
    _link->enqueue(frame, std::move(written));
    return true;
}

void AdapterBus::set_receiver(Receiver receiver) { _link->receiver().set(std::move(receiver)); }

void AdapterBus::shutdown() {
    if (_link->begin_close()) {
        join();
    }
}

std::exception_ptr AdapterBus::failure() const { return _link->failure(); }

LinkId AdapterBus::link_id() const { return _link->id(); }

void AdapterBus::join() { join_adapter_thread(_thread, _late_warning); }

// The worker owns (or shares) everything it touches, so it may outlive this
// object; once its opening ends it finds the link closing and closes at once.
void AdapterBus::give_up_opening(const Names& names, std::chrono::milliseconds open_bound) {
    const char* step = _link->open_step();
    (void)_link->begin_close();
    leave_adapter_thread_behind(_thread);
    throw CanError(fmt::format("The {} did not open within {:g} s: it was still {}.", names.bus,
                               std::chrono::duration<double>(open_bound).count(), step));
}

}  // namespace halvex::can
