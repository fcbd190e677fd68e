/*
 * Drives one EcuCore from three sides: frames from the bus, steps of a timer thread and calls from
 * applications. Frames and timer steps change the core under _mutex, take out failures and
 * deliveries, and hand those over only after unlocking, so that handlers can call back in. Code
 * that may move a deadline notifies _wake, which makes the timer read the deadline anew. connect
 * and disconnect both advance _generation, which tells an old timer thread or a late written
 * notice that its connection is over.
 */
#include "j1939/ecu_runtime.hpp"

#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "j1939/controller_application_impl.hpp"
#include "j1939/diagnostics_log.hpp"

namespace halvex::j1939 {
namespace {

constexpr std::string_view TIMER_THREAD = "j1939 timer";
constexpr std::string_view RECEPTION_THREAD = "j1939 reception";

}  // namespace

// Reads the clock through the member because the parameter has been moved from; _clock must stay
// declared before _core for this to work.
EcuRuntime::EcuRuntime(std::shared_ptr<const Clock> clock) : _clock(std::move(clock)), _core(*this, *_clock) {}

// Throws on a null bus or a second connect before anything has changed. The object must be owned
// by a shared_ptr, since the timer thread takes one to keep it alive.
void EcuRuntime::connect(std::unique_ptr<can::Bus> bus) {
    if (!bus) {
        throw InvalidValueError("No CAN bus to connect to.");
    }
    std::scoped_lock lock(_mutex);
    if (_bus) {
        throw InvalidValueError("The ECU is already connected.");
    }
    _core.reset();
    _failure_reported = false;
    // The first connect makes this 1 and gives 1 to its timer; disconnect moves it to 2, which
    // ends that timer's loop.
    const std::uint64_t generation = ++_generation;
    // This object owns the bus, so a strong pointer in the bus's callback would form a cycle and
    // neither would be destroyed.
    bus->set_receiver([weak = weak_from_this()](const can::CanFrame& frame) {
        if (const auto self = weak.lock()) {
            self->on_frame(frame);
        }
    });
    _bus = std::move(bus);
    _connected = true;
    // The timer works for this bus's link, so its failures are told apart
    // from those of a later connection.
    _timer = std::thread([self = shared_from_this(), generation, link = _bus->link_id()] {
        const can::ThreadLinkScope scope(link);
        run_reporting_failures(TIMER_THREAD, [&] { self->run_timer(generation); });
    });
}

// Takes the bus and the timer out under the lock but finishes with them after releasing it,
// because the timer needs the lock to leave its step and record its exit. join_bound limits the
// wait for the timer, not the bus's shutdown.
void EcuRuntime::disconnect(std::chrono::milliseconds join_bound) {
    std::unique_ptr<can::Bus> bus;
    std::thread timer;
    std::uint64_t generation = 0;
    {
        std::scoped_lock lock(_mutex);
        _connected = false;
        _core.reset();
        bus = std::move(_bus);
        timer = std::move(_timer);
        // Keeps the number of the ending connection for join_timer while making it stale for the
        // timer itself.
        generation = _generation++;
        // Gets the timer out of its wait to see the new generation; the second notice lets
        // finish_transfers see that the bus is gone.
        _wake.notify_all();
        _transfers_moved.notify_all();
    }
    join_timer(std::move(timer), generation, join_bound);
    if (bus) {
        bus->shutdown();  // outside our lock: the reception thread may be waiting for it
    }
}

// std::thread has no timed join, so this waits for the exit mark set by run_timer. Call it without
// the lock. A joinable thread must be joined or detached on every path, as destroying it would
// terminate the program.
void EcuRuntime::join_timer(std::thread timer, std::uint64_t generation, std::chrono::milliseconds bound) {
    if (!timer.joinable()) {
        return;
    }
    if (timer.get_id() == std::this_thread::get_id()) {
        timer.detach();  // disconnecting from a failure handler on the timer thread: it ends after this step
        return;
    }
    bool exited = false;
    {
        std::unique_lock lock(_mutex);
        // The predicate also catches an exit recorded before the wait began, whose notification
        // has already passed.
        exited = _timer_exited.wait_for(lock, bound, [&] { return _exited_generation >= generation; });
    }
    if (exited) {
        timer.join();
    } else {
        // It keeps this object alive and ends by itself once its step returns.
        j1939_log().warn("The J1939 timer thread did not stop within {} ms", bound.count());
        timer.detach();
    }
}

void EcuRuntime::run_timer(std::uint64_t generation) {
    while (timer_step(generation)) {
    }
    std::scoped_lock lock(_mutex);
    // A detached timer 1 may end after timer 3; the maximum keeps it from lowering the mark from 3
    // to 1.
    _exited_generation = std::max(_exited_generation, generation);
    _timer_exited.notify_all();
}

// Waits for the next deadline and handles what is due; false once disconnected.
bool EcuRuntime::timer_step(std::uint64_t generation) {
    std::exception_ptr failure;
    {
        std::unique_lock lock(_mutex);
        // A disconnect between two steps has already sent its notification, so without this test
        // the thread could sleep on for a connection that has ended.
        if (_generation != generation) {
            return false;
        }
        // The deadline is read once per step. Waking early does no harm to the schedule: tick runs
        // and the next step reads the deadline again.
        _clock->wait_until(lock, _wake, _core.next_deadline());
        // The lock was free during the wait, so the core may by now have been reset or belong to a
        // newer connection.
        if (_generation != generation) {
            return false;
        }
        try {
            _core.tick();
        } catch (...) {
            failure = std::current_exception();
        }
        // A thrown exception takes precedence, and the failure held by the core is then not
        // fetched in this step.
        failure = failure ? failure : _core.take_failure();
        _transfers_moved.notify_all();
    }
    // Must follow the unlock: report takes the same non-recursive mutex, and a failure handler may
    // call disconnect.
    report(failure, TIMER_THREAD);
    return true;
}

void EcuRuntime::on_frame(const can::CanFrame& frame) {
    std::exception_ptr failure;
    std::vector<Delivery> deliveries;
    {
        std::scoped_lock lock(_mutex);
        // disconnect clears the flag before it shuts the bus down outside the lock, so frames can
        // still arrive in between.
        if (!_connected) {
            return;
        }
        try {
            _core.on_frame(frame);
        } catch (...) {
            failure = std::current_exception();
        }
        failure = failure ? failure : _core.take_failure();
        // Fetched even after a failure, so that messages already completed are still delivered.
        deliveries = _core.take_deliveries();
        _wake.notify_all();  // deadlines may have moved
    }
    report(failure, RECEPTION_THREAD);
    // Subscribers run without the lock, so they can send from their callback. A disconnect at this
    // moment does not hold back deliveries already fetched.
    for (const Delivery& delivery : deliveries) {
        delivery.application->_impl->notify(delivery.message);
    }
}

void EcuRuntime::report(const std::exception_ptr& failure, std::string_view thread_name) {
    if (!failure) {
        return;
    }
    {
        std::scoped_lock lock(_mutex);
        // Tests and sets the flag in one step under the lock, so if both threads fail together
        // only one of them reaches the hook.
        if (std::exchange(_failure_reported, true)) {
            j1939_log().warn("Bus failure: {}", describe_failure(failure));
            return;
        }
    }
    report_failure(failure, thread_name);
}

// Null means either that the bus reports no failure or that there is no bus.
std::exception_ptr EcuRuntime::link_failure() const {
    std::scoped_lock lock(_mutex);
    return _bus ? _bus->failure() : nullptr;
}

can::LinkId EcuRuntime::link_id() const {
    std::scoped_lock lock(_mutex);
    return _bus ? _bus->link_id() : 0;
}

std::uint64_t EcuRuntime::refused_frames() const {
    std::scoped_lock lock(_mutex);
    return _bus ? _bus->refused_frames() : 0;
}

// The core calls this while a public method or a thread step holds the lock; locking here again
// would deadlock.
void EcuRuntime::send(const can::CanFrame& frame) {
    if (!_bus) {
        throw CanError("The CAN bus is not connected.");
    }
    _bus->send(frame);
}

// Called with our lock held; the notice comes later on the bus's thread and
// takes the lock itself, and is dropped once this connection has ended.
bool EcuRuntime::send_reporting_written(const can::CanFrame& frame, std::function<void()> written) {
    if (!_bus) {
        throw CanError("The CAN bus is not connected.");
    }
    // The generation is captured with the frame: a notice for a frame sent in generation 1 is
    // ignored once generation 3 is running.
    return _bus->send_reporting_written(
        frame, [weak = weak_from_this(), generation = _generation, written = std::move(written)] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            std::scoped_lock lock(self->_mutex);
            if (self->_generation == generation && self->_connected) {
                written();
                self->_wake.notify_all();
            }
        });
}

// Reads _bus without locking, so the caller must hold the lock and keep it for the work that
// follows.
void EcuRuntime::require_connected() const {
    if (!_bus) {
        throw NotInitialisedError("The ECU is not connected to a CAN bus.");
    }
}

void EcuRuntime::observe_frames(FrameObserver observer) {
    std::scoped_lock lock(_mutex);
    _core.set_observer(std::move(observer));
}

void EcuRuntime::add(const std::shared_ptr<ControllerApplication>& application) {
    std::scoped_lock lock(_mutex);
    _core.add(application);
}

void EcuRuntime::remove(ControllerApplication& application) {
    std::scoped_lock lock(_mutex);
    _core.remove(application);
}

void EcuRuntime::start(ControllerApplication& application) {
    std::scoped_lock lock(_mutex);
    require_connected();
    _core.start(application);
    _wake.notify_all();
}

// Needs no connection, unlike start, so an application can still be stopped after a disconnect.
void EcuRuntime::stop(ControllerApplication& application) {
    std::scoped_lock lock(_mutex);
    _core.stop(application);
    _wake.notify_all();
}

// The timer thread sends the packets waited for here, so it never waits itself.
void EcuRuntime::finish_transfers(ControllerApplication& application, std::chrono::milliseconds bound) {
    std::unique_lock lock(_mutex);
    if (!_bus) {
        return;
    }
    _core.wind_down_transfers(application);
    if (_timer.get_id() == std::this_thread::get_id()) {
        return;
    }
    // The wait releases the lock, which lets the timer take its steps. Only broadcasts are waited
    // for; when the bound passes first, this returns without an error.
    _transfers_moved.wait_for(lock, bound, [&] { return !_bus || !_core.broadcasting(application); });
}

void EcuRuntime::send_message(ControllerApplication& application, std::uint8_t destination, std::uint32_t pgn,
                              std::uint8_t priority, std::span<const std::uint8_t> data) {
    std::scoped_lock lock(_mutex);
    require_connected();
    _core.send(application, destination, pgn, priority, data);
    _wake.notify_all();
}

void EcuRuntime::send_request(ControllerApplication& application, std::uint64_t requested, std::uint8_t destination) {
    std::scoped_lock lock(_mutex);
    require_connected();
    _core.send_request(application, requested, destination);
}

}  // namespace halvex::j1939
