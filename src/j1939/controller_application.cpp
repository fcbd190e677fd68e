#include "j1939/controller_application.hpp"

#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "j1939/can_id.hpp"
#include "j1939/controller_application_impl.hpp"
#include "j1939/ecu_runtime.hpp"

namespace halvex::j1939 {
namespace {

constexpr unsigned DATA_PAGE_SHIFT = 16;
constexpr unsigned PDU_FORMAT_SHIFT = 8;

std::uint32_t pgn_of(std::uint8_t data_page, std::uint8_t pdu_format, std::uint8_t pdu_specific) {
    if (data_page > 1) {
        throw InvalidValueError("The data page is 0 or 1.");
    }
    return (std::uint32_t{data_page} << DATA_PAGE_SHIFT) | (std::uint32_t{pdu_format} << PDU_FORMAT_SHIFT) |
           pdu_specific;
}

}  // namespace

void ControllerApplication::Impl::notify(const Message& message) {
    std::vector<Subscriber> subscribers;
    {
        std::scoped_lock lock(_mutex);
        subscribers = _subscribers;
    }
    for (const Subscriber& subscriber : subscribers) {
        run_reporting_failures("j1939 subscriber", [&] { subscriber(message); });
    }
}

void ControllerApplication::Impl::add_subscriber(Subscriber subscriber) {
    std::scoped_lock lock(_mutex);
    _subscribers.push_back(std::move(subscriber));
}

void ControllerApplication::Impl::set_host(std::weak_ptr<EcuRuntime> host) {
    std::scoped_lock lock(_mutex);
    _host = std::move(host);
}

std::shared_ptr<EcuRuntime> ControllerApplication::Impl::host() const {
    std::scoped_lock lock(_mutex);
    return _host.lock();
}

std::shared_ptr<EcuRuntime> ControllerApplication::Impl::require_host() const {
    auto hosting = host();
    if (!hosting) {
        throw NotInitialisedError("The controller application is not hosted by an ECU.");
    }
    return hosting;
}

ControllerApplication::ControllerApplication(Name name, std::uint8_t preferred_address)
    : _impl(std::make_unique<Impl>(name, preferred_address)) {}

ControllerApplication::~ControllerApplication() = default;

const Name& ControllerApplication::name() const noexcept { return _impl->name; }

std::uint8_t ControllerApplication::preferred_address() const noexcept { return _impl->preferred_address; }

CaState ControllerApplication::state() const noexcept { return _impl->state; }

std::uint8_t ControllerApplication::address() const noexcept {
    return _impl->state == CaState::NORMAL ? _impl->preferred_address : NULL_ADDRESS;
}

void ControllerApplication::subscribe(Subscriber subscriber) {
    if (subscriber) {
        _impl->add_subscriber(std::move(subscriber));
    }
}

void ControllerApplication::start() { _impl->require_host()->start(*this); }

void ControllerApplication::stop() {
    if (const auto host = _impl->host()) {
        host->stop(*this);
    }
}

void ControllerApplication::send_pgn(std::uint8_t data_page, std::uint8_t pdu_format, std::uint8_t pdu_specific,
                                     std::uint8_t priority, std::span<const std::uint8_t> data) {
    const std::uint32_t pgn = pgn_of(data_page, pdu_format, pdu_specific);
    const PgnFields group = PgnFields::of(pgn);
    const std::uint8_t destination = group.is_pdu1() ? pdu_specific : GLOBAL_ADDRESS;
    _impl->require_host()->send_message(*this, destination, group.group_pgn(), priority, data);
}

void ControllerApplication::send_pgn_to(std::uint8_t destination, std::uint8_t data_page, std::uint8_t pdu_format,
                                        std::uint8_t pdu_specific, std::uint8_t priority,
                                        std::span<const std::uint8_t> data) {
    const std::uint32_t pgn = pgn_of(data_page, pdu_format, pdu_specific);
    _impl->require_host()->send_message(*this, destination, PgnFields::of(pgn).group_pgn(), priority, data);
}

void ControllerApplication::send_request(std::uint32_t pgn, std::uint8_t destination) {
    _impl->require_host()->send_request(*this, pgn, destination);
}

}  // namespace halvex::j1939
