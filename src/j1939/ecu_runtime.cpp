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

EcuRuntime::EcuRuntime(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)), core_(*this, *clock_) {}

void EcuRuntime::connect(std::unique_ptr<can::Bus> bus) {
    if (!bus) {
        throw InvalidValueError("No CAN bus to connect to.");
    }
    std::scoped_lock lock(mutex_);
    if (bus_) {
        throw InvalidValueError("The ECU is already connected.");
    }
    core_.reset();
    failure_reported_ = false;
    const std::uint64_t generation = ++generation_;
    bus->set_receiver([weak = weak_from_this()](const can::CanFrame& frame) {
        if (const auto self = weak.lock()) {
            self->on_frame(frame);
        }
    });
    bus_ = std::move(bus);
    connected_ = true;
    timer_ = std::thread([self = shared_from_this(), generation] {
        run_reporting_failures(TIMER_THREAD, [&] { self->run_timer(generation); });
    });
}

void EcuRuntime::disconnect(std::chrono::milliseconds join_bound) {
    std::unique_ptr<can::Bus> bus;
    std::thread timer;
    std::uint64_t generation = 0;
    {
        std::scoped_lock lock(mutex_);
        connected_ = false;
        core_.reset();
        bus = std::move(bus_);
        timer = std::move(timer_);
        generation = generation_++;
        wake_.notify_all();
    }
    join_timer(std::move(timer), generation, join_bound);
    if (bus) {
        bus->shutdown();  // outside our lock: the reception thread may be waiting for it
    }
}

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
        std::unique_lock lock(mutex_);
        exited = timer_exited_.wait_for(lock, bound, [&] { return exited_generation_ >= generation; });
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
    std::scoped_lock lock(mutex_);
    exited_generation_ = std::max(exited_generation_, generation);
    timer_exited_.notify_all();
}

// Waits for the next deadline and handles what is due; false once disconnected.
bool EcuRuntime::timer_step(std::uint64_t generation) {
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        if (generation_ != generation) {
            return false;
        }
        clock_->wait_until(lock, wake_, core_.next_deadline());
        if (generation_ != generation) {
            return false;
        }
        try {
            core_.tick();
        } catch (...) {
            failure = std::current_exception();
        }
        failure = failure ? failure : core_.take_failure();
    }
    report(failure, TIMER_THREAD);
    return true;
}

void EcuRuntime::on_frame(const can::CanFrame& frame) {
    std::exception_ptr failure;
    std::vector<Delivery> deliveries;
    {
        std::scoped_lock lock(mutex_);
        if (!connected_) {
            return;
        }
        try {
            core_.on_frame(frame);
        } catch (...) {
            failure = std::current_exception();
        }
        failure = failure ? failure : core_.take_failure();
        deliveries = core_.take_deliveries();
        wake_.notify_all();  // deadlines may have moved
    }
    report(failure, RECEPTION_THREAD);
    for (const Delivery& delivery : deliveries) {
        delivery.application->impl_->notify(delivery.message);
    }
}

void EcuRuntime::report(std::exception_ptr failure, std::string_view thread_name) {
    if (!failure) {
        return;
    }
    {
        std::scoped_lock lock(mutex_);
        if (std::exchange(failure_reported_, true)) {
            j1939_log().warn("Bus failure: {}", describe_failure(failure));
            return;
        }
    }
    report_failure(failure, thread_name);
}

void EcuRuntime::send(const can::CanFrame& frame) {
    if (!bus_) {
        throw CanError("The CAN bus is not connected.");
    }
    bus_->send(frame);
}

void EcuRuntime::require_connected() const {
    if (!bus_) {
        throw NotInitialisedError("The ECU is not connected to a CAN bus.");
    }
}

void EcuRuntime::add(const std::shared_ptr<ControllerApplication>& application) {
    std::scoped_lock lock(mutex_);
    core_.add(application);
}

void EcuRuntime::remove(ControllerApplication& application) {
    std::scoped_lock lock(mutex_);
    core_.remove(application);
}

void EcuRuntime::start(ControllerApplication& application) {
    std::scoped_lock lock(mutex_);
    require_connected();
    core_.start(application);
    wake_.notify_all();
}

void EcuRuntime::stop(ControllerApplication& application) {
    std::scoped_lock lock(mutex_);
    core_.stop(application);
    wake_.notify_all();
}

void EcuRuntime::send_message(ControllerApplication& application, std::uint8_t destination, std::uint32_t pgn,
                              std::uint8_t priority, std::span<const std::uint8_t> data) {
    std::scoped_lock lock(mutex_);
    require_connected();
    core_.send(application, destination, pgn, priority, data);
    wake_.notify_all();
}

void EcuRuntime::send_request(ControllerApplication& application, std::uint32_t pgn, std::uint8_t destination) {
    std::scoped_lock lock(mutex_);
    require_connected();
    core_.send_request(application, pgn, destination);
}

}  // namespace halvex::j1939
