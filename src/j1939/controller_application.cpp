/*
 * Carries an application's calls to the ECU that hosts it, and keeps what the application owns
 * itself: its subscribers, the groups it provides and a weak link to its host. Starting and
 * sending demand a host and throw without one, while stop and finish_transfers then do nothing.
 * The mutex is released before a subscriber or the host is called, so neither runs under it.
 */
#include "j1939/controller_application.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "j1939/can_id.hpp"
#include "j1939/controller_application_impl.hpp"
#include "j1939/ecu_runtime.hpp"

namespace halvex::j1939 {
namespace {

PgnFields fields_of(std::uint8_t data_page, std::uint8_t pdu_format, std::uint8_t pdu_specific) {
    // The other two fields may use their whole byte, so only the data page can be out of range.
    if (data_page > 1) {
        throw InvalidValueError("The data page is 0 or 1.");
    }
    return PgnFields{.data_page = data_page, .pdu_format = pdu_format, .pdu_specific = pdu_specific};
}

}  // namespace

void ControllerApplication::Impl::notify(const Message& message) {
    std::vector<Subscriber> subscribers;
    {
        std::scoped_lock lock(_mutex);
        // Working on a copy lets a subscriber call subscribe from its own callback without
        // deadlocking on the mutex; one added that way first sees a later message.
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

bool ControllerApplication::Impl::provides(std::uint32_t pgn) const {
    // add_provided reduces its PGN in the same way, so both sides of the comparison are group PGNs
    // and a destination byte in a PDU1 PGN does not spoil the match.
    const std::uint32_t group = PgnFields::of(pgn).group_pgn();
    std::scoped_lock lock(_mutex);
    return std::find(_provided.begin(), _provided.end(), group) != _provided.end();
}

void ControllerApplication::Impl::add_provided(std::uint32_t pgn) {
    std::scoped_lock lock(_mutex);
    _provided.push_back(PgnFields::of(pgn).group_pgn());
}

void ControllerApplication::Impl::set_host(std::weak_ptr<EcuRuntime> host) {
    std::scoped_lock lock(_mutex);
    _host = std::move(host);
}

std::shared_ptr<EcuRuntime> ControllerApplication::Impl::host() const {
    std::scoped_lock lock(_mutex);
    // The ECU holds its applications by shared pointer, so a strong pointer back would keep both
    // alive for good. The result is empty before hosting and also once the runtime is gone.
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
    // An empty std::function would throw on each message, so it is not stored.
    if (subscriber) {
        _impl->add_subscriber(std::move(subscriber));
    }
}

void ControllerApplication::provide(std::uint32_t pgn) { _impl->add_provided(pgn); }

void ControllerApplication::start() { _impl->require_host()->start(*this); }

void ControllerApplication::stop() {
    if (const auto host = _impl->host()) {
        host->stop(*this);
    }
}

void ControllerApplication::finish_transfers(std::chrono::milliseconds bound) {
    if (const auto host = _impl->host()) {
        host->finish_transfers(*this, bound);
    }
}

void ControllerApplication::send_pgn(std::uint8_t data_page, std::uint8_t pdu_format, std::uint8_t pdu_specific,
                                     std::uint8_t priority, std::span<const std::uint8_t> data) {
    const PgnFields group = fields_of(data_page, pdu_format, pdu_specific);
    // Format 0xEF with specific 0x21 goes to address 0x21; format 0xFE with specific 0xCA names
    // group 0xFECA and goes to all nodes.
    const std::uint8_t destination = group.is_pdu1() ? pdu_specific : GLOBAL_ADDRESS;
    _impl->require_host()->send_message(*this, destination, group.group_pgn(), priority, data);
}

void ControllerApplication::send(std::uint32_t pgn, std::uint8_t destination, std::uint8_t priority,
                                 std::span<const std::uint8_t> data) {
    _impl->require_host()->send_message(*this, destination, pgn, priority, data);
}

void ControllerApplication::send_request(std::uint64_t pgn, std::uint8_t destination) {
    // The PGN stays 64 bits wide up to the core, so that a value too large is refused there and
    // not cut short on the way.
    _impl->require_host()->send_request(*this, pgn, destination);
}

}  // namespace halvex::j1939
