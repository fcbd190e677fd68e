/*
 * Forwards the public ECU calls to a shared EcuRuntime, to which hosted applications keep only
 * weak pointers. What it adds is the hosting rule, that an application has at most one ECU at a
 * time, and the order of linking and unlinking.
 */
#include "j1939/ecu.hpp"

#include "core/errors.hpp"
#include "j1939/clock.hpp"
#include "j1939/controller_application_impl.hpp"
#include "j1939/ecu_runtime.hpp"

namespace halvex::j1939 {

struct Ecu::Impl : EcuRuntime {
    using EcuRuntime::EcuRuntime;
};

Ecu::Ecu() : Ecu(std::make_shared<SteadyClock>()) {}

Ecu::Ecu(std::shared_ptr<const Clock> clock) : _impl(std::make_shared<Impl>(std::move(clock))) {}

Ecu::~Ecu() { disconnect(); }

void Ecu::connect(std::unique_ptr<can::Bus> bus) { _impl->connect(std::move(bus)); }

void Ecu::add_ca(const std::shared_ptr<ControllerApplication>& ca) {
    if (!ca) {
        throw InvalidValueError("No controller application to add.");
    }
    const auto host = ca->_impl->host();
    // Adding an application again to the ECU that already hosts it is allowed.
    if (host && host.get() != _impl.get()) {
        throw InvalidValueError("The controller application is hosted by another ECU.");
    }
    _impl->add(ca);
    // Linked only after add has returned, so an add that throws leaves the host as it was.
    ca->_impl->set_host(std::static_pointer_cast<EcuRuntime>(_impl));
}

void Ecu::remove_ca(const std::shared_ptr<ControllerApplication>& ca) {
    // An application without a host gives a null pointer here, which differs from _impl, so it is
    // passed over too.
    if (!ca || ca->_impl->host().get() != _impl.get()) {
        return;
    }
    _impl->remove(*ca);
    ca->_impl->set_host({});
}

void Ecu::observe_frames(FrameObserver observer) { _impl->observe_frames(std::move(observer)); }

void Ecu::disconnect(std::chrono::milliseconds join_bound) { _impl->disconnect(join_bound); }

bool Ecu::connected() const noexcept { return _impl->connected(); }

std::exception_ptr Ecu::link_failure() const { return _impl->link_failure(); }

can::LinkId Ecu::link_id() const { return _impl->link_id(); }

std::uint64_t Ecu::refused_frames() const { return _impl->refused_frames(); }

}  // namespace halvex::j1939
