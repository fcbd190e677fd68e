// Address claiming (J1939-81) for applications that are not arbitrary-address
// capable: claim the preferred address, hold it after 250 ms unchallenged,
// defend it against higher NAMEs and give it up to a lower one.
#include <algorithm>

#include "core/errors.hpp"
#include "j1939/acknowledgement.hpp"
#include "j1939/controller_application_impl.hpp"
#include "j1939/diagnostics_log.hpp"
#include "j1939/ecu_core.hpp"
#include "j1939/wire.hpp"

namespace halvex::j1939 {
namespace {

constexpr std::chrono::milliseconds CLAIM_WAIT{250};
// Until the adapter says the claim has gone out, the window is held open this
// much longer than usual, so that a bus which never tells still gets a claim.
constexpr std::chrono::milliseconds WRITTEN_NOTICE_GRACE{1000};
// J1939-81 spreads the Cannot Claim answers of several nodes over 0..153 ms
// in steps of 0.6 ms, so that they do not all collide on the bus.
constexpr std::chrono::microseconds CANNOT_CLAIM_STEP{600};
constexpr std::uint64_t CANNOT_CLAIM_STEPS = 256;

}  // namespace

std::optional<std::uint8_t> ControllerApplication::Impl::claimed_address() const noexcept {
    const CaState current = state;
    if (current == CaState::CLAIMING || current == CaState::NORMAL) {
        return preferred_address;
    }
    return std::nullopt;
}

void EcuCore::start(ControllerApplication& application) {
    auto& ca = *application._impl;
    if (ca.claimed_address()) {
        return;  // already claiming or holding its address
    }
    const bool taken = std::any_of(_applications.begin(), _applications.end(), [&](const auto& other) {
        return other.get() != &application && other->_impl->claimed_address() == ca.preferred_address;
    });
    if (taken) {
        throw InvalidValueError(
            fmt::format("Another controller application of this ECU uses address {}.", ca.preferred_address));
    }
    ca.state = CaState::CLAIMING;
    try {
        send_first_claim(ca);
    } catch (...) {
        ca.state = CaState::NONE;
        ca.claim_deadline.reset();
        throw;
    }
}

void EcuCore::stop(ControllerApplication& application) {
    auto& ca = *application._impl;
    if (const auto address = ca.claimed_address()) {
        _sender.drop_source(*address);
        _receiver.drop_destination(*address);
    }
    ca.claim_deadline.reset();
    ca.cannot_claim_due.reset();
    ca.state = CaState::NONE;
}

void EcuCore::send_claim(ControllerApplication::Impl& ca) {
    emit(CanId::for_pgn(PGN_ADDRESS_CLAIMED, DEFAULT_PRIORITY, ca.preferred_address, GLOBAL_ADDRESS),
         ca.name.to_bytes());
}

// The 250 ms in which a contender may object count from when the claim was on
// the bus, not from when it was queued: a port thread that is slow to write
// would otherwise let the first Request follow the claim too soon, and a node
// on the bus could take it for a request from a node without an address.
void EcuCore::send_first_claim(ControllerApplication::Impl& ca) {
    const std::uint64_t serial = ++ca.claim_serial;
    const bool reported = _output.send_reporting_written(
        frame_of(CanId::for_pgn(PGN_ADDRESS_CLAIMED, DEFAULT_PRIORITY, ca.preferred_address, GLOBAL_ADDRESS),
                 ca.name.to_bytes()),
        [this, &ca, serial] { claim_left(ca, serial); });
    ca.claim_deadline = _clock.now() + CLAIM_WAIT + (reported ? WRITTEN_NOTICE_GRACE : std::chrono::milliseconds(0));
}

// The application may have been removed since its claim was queued; only
// one that is still here, and still waits on that same claim, is touched.
void EcuCore::claim_left(const ControllerApplication::Impl& claimed, std::uint64_t serial) {
    for (const auto& application : _applications) {
        auto& ca = *application->_impl;
        if (&ca == &claimed && ca.claim_serial == serial && ca.state == CaState::CLAIMING && ca.claim_deadline) {
            ca.claim_deadline = _clock.now() + CLAIM_WAIT;
        }
    }
}

void EcuCore::send_cannot_claim(ControllerApplication::Impl& ca) {
    emit(CanId::for_pgn(PGN_ADDRESS_CLAIMED, DEFAULT_PRIORITY, NULL_ADDRESS, GLOBAL_ADDRESS), ca.name.to_bytes());
}

void EcuCore::on_address_claimed(const CanId& id, std::span<const std::uint8_t> data) {
    if (data.size() < SINGLE_FRAME_BYTES) {
        return;
    }
    const std::uint64_t contender = read_little_endian(data.first(SINGLE_FRAME_BYTES));
    for (const auto& application : _applications) {
        auto& ca = *application->_impl;
        if (ca.claimed_address() != id.source) {
            continue;
        }
        if (ca.name.value() < contender) {
            send_claim(ca);  // ours is the lower NAME: the address stays ours
        } else {
            lose_address(ca);
        }
    }
}

void EcuCore::lose_address(ControllerApplication::Impl& ca) {
    j1939_log().warn("Address {} lost to a node with a lower NAME; cannot claim", ca.preferred_address);
    _sender.drop_source(ca.preferred_address);
    _receiver.drop_destination(ca.preferred_address);
    ca.claim_deadline.reset();
    ca.state = CaState::CANNOT_CLAIM;
    send_cannot_claim(ca);
}

void EcuCore::on_request(const CanId& id, std::span<const std::uint8_t> data) {
    if (data.size() < REQUEST_BYTES) {
        return;
    }
    const auto pgn = static_cast<std::uint32_t>(read_little_endian(data.first(REQUEST_BYTES)));
    if (pgn != PGN_ADDRESS_CLAIMED) {
        refuse_unserved(id, pgn);
        return;
    }
    const std::uint8_t destination = id.destination();
    for (const auto& application : _applications) {
        auto& ca = *application->_impl;
        if (ca.claimed_address() && (destination == GLOBAL_ADDRESS || destination == ca.preferred_address)) {
            send_claim(ca);
        } else if (ca.state == CaState::CANNOT_CLAIM && destination == GLOBAL_ADDRESS && !ca.cannot_claim_due) {
            ca.cannot_claim_due = _clock.now() + cannot_claim_delay(ca);
        }
    }
}

std::chrono::steady_clock::duration EcuCore::cannot_claim_delay(ControllerApplication::Impl& ca) {
    // xorshift64 seeded by the NAME: different nodes draw different delays,
    // and the sequence is the same on every run, which keeps tests exact.
    std::uint64_t& x = ca.delay_state;
    if (x == 0) {
        x = ca.name.value() | 1U;
    }
    x ^= x << 13U;
    x ^= x >> 7U;
    x ^= x << 17U;
    return CANNOT_CLAIM_STEP * static_cast<long>(x % CANNOT_CLAIM_STEPS);
}

// J1939-21: a Request to one of our addresses for a group that application
// does not provide is answered with a negative acknowledgement, so that the
// requester need not wait out its time-out; a Request to all nodes is not.
void EcuCore::refuse_unserved(const CanId& id, std::uint32_t pgn) {
    const std::uint8_t destination = id.destination();
    if (destination == GLOBAL_ADDRESS) {
        return;
    }
    for (const auto& application : _applications) {
        auto& ca = *application->_impl;
        if (ca.holds(destination) && !ca.provides(pgn)) {
            emit(CanId::for_pgn(PGN_ACKNOWLEDGEMENT, DEFAULT_PRIORITY, destination, GLOBAL_ADDRESS),
                 negative_acknowledgement(pgn, id.source));
        }
    }
}

void EcuCore::expire_claims(TimePoint now) {
    for (const auto& application : _applications) {
        auto& ca = *application->_impl;
        if (ca.cannot_claim_due && *ca.cannot_claim_due <= now) {
            ca.cannot_claim_due.reset();
            if (ca.state == CaState::CANNOT_CLAIM) {
                send_cannot_claim(ca);
            }
        }
        if (ca.state == CaState::CLAIMING && ca.claim_deadline && *ca.claim_deadline <= now) {
            ca.claim_deadline.reset();
            ca.state = CaState::NORMAL;
            j1939_log().info("Address {} claimed", ca.preferred_address);
        }
    }
}

}  // namespace halvex::j1939
