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

Ecu::Ecu(std::shared_ptr<const Clock> clock) : impl_(std::make_shared<Impl>(std::move(clock))) {}

Ecu::~Ecu() { disconnect(); }

void Ecu::connect(std::unique_ptr<can::Bus> bus) { impl_->connect(std::move(bus)); }

void Ecu::add_ca(const std::shared_ptr<ControllerApplication>& ca) {
    if (!ca) {
        throw InvalidValueError("No controller application to add.");
    }
    const auto host = ca->impl_->host();
    if (host && host.get() != impl_.get()) {
        throw InvalidValueError("The controller application is hosted by another ECU.");
    }
    impl_->add(ca);
    ca->impl_->set_host(std::static_pointer_cast<EcuRuntime>(impl_));
}

void Ecu::remove_ca(const std::shared_ptr<ControllerApplication>& ca) {
    if (!ca || ca->impl_->host().get() != impl_.get()) {
        return;
    }
    impl_->remove(*ca);
    ca->impl_->set_host({});
}

void Ecu::disconnect(std::chrono::milliseconds join_bound) { impl_->disconnect(join_bound); }

bool Ecu::connected() const noexcept { return impl_->connected(); }

}  // namespace halvex::j1939
