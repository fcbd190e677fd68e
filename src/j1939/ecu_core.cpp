/*
 * Takes each received frame through one path: frame kind, echo check, observer, then by PGN to the
 * transport protocol, address claiming or requests. Messages for applications, from single frames
 * as well as from the receiver's finished transfers, collect in _deliveries until the caller takes
 * them. Outgoing messages leave at once as one frame or are given to the sender, which tick and
 * received control frames drive onwards. The claim state of the hosted applications decides
 * throughout which addresses count as ours.
 */
#include "j1939/ecu_core.hpp"

#include <algorithm>

#include "core/errors.hpp"
#include "j1939/controller_application_impl.hpp"
#include "j1939/diagnostics_log.hpp"
#include "j1939/wire.hpp"

namespace halvex::j1939 {
namespace {

std::span<const std::uint8_t> payload_of(const can::CanFrame& frame) {
    // A dlc beyond the frame's buffer is cut to the buffer, so the span cannot reach past it.
    return {frame.data.data(), std::min<std::size_t>(frame.dlc, frame.data.size())};
}

}  // namespace

EcuCore::EcuCore(FrameOutput& output, const Clock& clock)
    : _output(output), _clock(clock), _receiver(*this), _sender(*this, clock) {}

void EcuCore::add(const std::shared_ptr<ControllerApplication>& application) {
    // An application listed twice would get each of its messages twice.
    if (std::find(_applications.begin(), _applications.end(), application) == _applications.end()) {
        _applications.push_back(application);
    }
}

void EcuCore::remove(ControllerApplication& application) {
    // Stopped first, while still listed, so that no transport session goes on under the address of
    // an application that is gone.
    stop(application);
    std::erase_if(_applications, [&](const auto& a) { return a.get() == &application; });
}

can::CanFrame EcuCore::frame_of(const CanId& id, std::span<const std::uint8_t> data) {
    can::CanFrame frame;
    frame.id = id.encode();
    frame.extended = true;
    frame.dlc = static_cast<std::uint8_t>(std::min(data.size(), frame.data.size()));
    std::copy_n(data.begin(), frame.dlc, frame.data.begin());
    return frame;
}

void EcuCore::emit(const CanId& id, std::span<const std::uint8_t> data) { _output.send(frame_of(id, data)); }

void EcuCore::send_frame(const CanId& id, const FrameData& data) { emit(id, data); }

void EcuCore::on_frame(const can::CanFrame& frame) {
    if (!frame.extended || frame.remote) {
        return;  // J1939 uses extended data frames only
    }
    const CanId id = CanId::decode(frame.id);
    const auto data = payload_of(frame);
    // Checked before the observer, so neither it nor the applications see our own transmissions
    // come back.
    if (is_own_echo(id, data)) {
        return;
    }
    if (_observer) {
        _observer(id, data, frame.timestamp);
    }
    switch (id.pgn()) {
        // Both transport cases return: applications get the reassembled message through deliver,
        // not its packets.
        case PGN_TP_CM:
            on_transport_control(id, data);
            return;
        case PGN_TP_DT:
            if (is_for_us(id.destination())) {
                _receiver.on_data_packet(id, data, frame.timestamp, _clock.now());
            }
            return;
        // Claims and Requests are acted on first and then delivered like other messages. An
        // application that has just lost its address to a claim is no longer NORMAL by then and
        // does not get it.
        case PGN_ADDRESS_CLAIMED:
            on_address_claimed(id, data);
            break;
        case PGN_REQUEST:
            on_request(id, data);
            break;
        default:
            break;
    }
    deliver_frame(id, data, frame.timestamp);
}

bool EcuCore::is_own_echo(const CanId& id, std::span<const std::uint8_t> data) const {
    // claimed_address covers CLAIMING as well as NORMAL; without an address it is empty and equals
    // no source.
    const bool from_us = std::any_of(_applications.begin(), _applications.end(),
                                     [&](const auto& a) { return a->_impl->claimed_address() == id.source; });
    if (id.pgn() != PGN_ADDRESS_CLAIMED || data.size() < SINGLE_FRAME_BYTES) {
        return from_us;
    }
    // A claim for one of our addresses by another NAME is a contest, not an echo.
    std::array<std::uint8_t, SINGLE_FRAME_BYTES> bytes{};
    std::copy_n(data.begin(), bytes.size(), bytes.begin());
    // From here the NAME alone decides. A claim from our address with a foreign NAME goes on to
    // on_address_claimed, while our own Cannot Claim is known as an echo although its source is
    // the null address.
    const std::uint64_t claimed = Name::from_bytes(bytes).value();
    return std::any_of(_applications.begin(), _applications.end(),
                       [&](const auto& a) { return a->_impl->name.value() == claimed; });
}

bool EcuCore::is_for_us(std::uint8_t destination) const {
    // Frames to all nodes pass even when no application is NORMAL; deliver checks the state again
    // for each one.
    return destination == GLOBAL_ADDRESS || std::any_of(_applications.begin(), _applications.end(),
                                                        [&](const auto& a) { return a->_impl->holds(destination); });
}

void EcuCore::on_transport_control(const CanId& id, std::span<const std::uint8_t> data) {
    const auto cm = ConnectionManagement::decode(data);
    if (!cm || !is_for_us(id.destination())) {
        return;
    }
    const TimePoint now = _clock.now();
    // RTS and BAM open sessions in which we receive, while CTS and the end acknowledgement answer
    // sessions in which we send. An Abort may concern either direction, so both halves see it.
    switch (cm->control) {
        case TpControl::REQUEST_TO_SEND:
        case TpControl::BROADCAST_ANNOUNCE:
            _receiver.on_connection_management(id, *cm, now);
            break;
        case TpControl::CLEAR_TO_SEND:
        case TpControl::END_OF_MESSAGE_ACK:
            _sender.on_connection_management(id, *cm);
            break;
        case TpControl::ABORT:
            _sender.on_connection_management(id, *cm);
            _receiver.on_connection_management(id, *cm, now);
            break;
    }
}

void EcuCore::deliver_frame(const CanId& id, std::span<const std::uint8_t> data, double timestamp) {
    Message message;
    message.priority = id.priority;
    message.pgn = id.pgn();
    message.source = id.source;
    message.destination = id.destination();
    message.timestamp = timestamp;
    message.data.assign(data.begin(), data.end());
    deliver(std::move(message));
}

void EcuCore::deliver(Message message) {
    for (const auto& application : _applications) {
        const bool meant = application->_impl->state == CaState::NORMAL &&
                           (message.destination == GLOBAL_ADDRESS || application->_impl->holds(message.destination));
        if (meant) {
            // Each delivery has its own copy of the message and shares ownership of the
            // application, which may therefore be removed before the hand-over.
            _deliveries.push_back(Delivery{application, message});
        }
    }
}

void EcuCore::send(ControllerApplication& application, std::uint8_t destination, std::uint32_t pgn,
                   std::uint8_t priority, std::span<const std::uint8_t> data) {
    auto& ca = *application._impl;
    // All checks come before the first frame or session, so a call refused here leaves nothing
    // half sent.
    if (ca.state != CaState::NORMAL) {
        throw NotInitialisedError("The controller application holds no address.");
    }
    if (priority > MAX_PRIORITY_VALUE) {
        throw InvalidValueError("A J1939 priority lies between 0 and 7.");
    }
    if (pgn > MAX_PGN) {
        throw InvalidValueError("A PGN has at most 18 bits.");
    }
    if (data.size() > MAX_TRANSPORT_BYTES) {
        throw InvalidValueError("A J1939 message carries at most 1785 bytes.");
    }
    const std::uint32_t group = PgnFields::of(pgn).group_pgn();
    // A payload of 8 bytes still fits one frame; 9 bytes go to the transport protocol, which gets
    // its own copy because the caller's span need not outlive this call.
    if (data.size() <= SINGLE_FRAME_BYTES) {
        emit(CanId::for_pgn(group, priority, ca.preferred_address, destination), data);
        return;
    }
    _sender.start(ca.preferred_address, destination, group, std::vector<std::uint8_t>(data.begin(), data.end()));
}

void EcuCore::send_request(ControllerApplication& application, std::uint64_t requested, std::uint8_t destination) {
    const std::uint32_t pgn = requestable_pgn(requested);
    std::array<std::uint8_t, REQUEST_BYTES> data{};
    // PGN 0xFEE5 goes out as E5 FE 00.
    write_little_endian(pgn, data);
    auto& ca = *application._impl;
    // A NORMAL application asks from its own address through send below; in any other state a
    // different PGN reaches send as well and is refused there.
    if (ca.state != CaState::NORMAL && pgn == PGN_ADDRESS_CLAIMED) {
        // J1939-81 lets a node without an address ask who holds which from the null address.
        emit(CanId::for_pgn(PGN_REQUEST, DEFAULT_PRIORITY, NULL_ADDRESS, destination), data);
        return;
    }
    send(application, destination, PGN_REQUEST, DEFAULT_PRIORITY, data);
}

void EcuCore::tick() {
    // One reading serves all three, so they agree on what is due.
    const TimePoint now = _clock.now();
    expire_claims(now);
    _sender.tick(now);
    _receiver.expire(now);
}

std::optional<TimePoint> EcuCore::next_deadline() const {
    std::optional<TimePoint> earliest = _receiver.next_deadline();
    const auto consider = [&earliest](std::optional<TimePoint> candidate) {
        // An empty candidate means no timer is running and must not displace a real deadline. If
        // all are empty, so is the result, and the timer thread can sleep until it is woken.
        if (candidate && (!earliest || *candidate < *earliest)) {
            earliest = candidate;
        }
    };
    consider(_sender.next_deadline());
    for (const auto& application : _applications) {
        consider(application->_impl->claim_deadline);
        consider(application->_impl->cannot_claim_due);
    }
    return earliest;
}

void EcuCore::reset() {
    _receiver.clear();
    _sender.clear();
    _deliveries.clear();
    // The applications stay listed and can be started again without being added anew. claim_serial
    // is left alone, so a late notice for a claim made before the reset cannot match a newer one.
    for (const auto& application : _applications) {
        application->_impl->claim_deadline.reset();
        application->_impl->cannot_claim_due.reset();
        application->_impl->state = CaState::NONE;
    }
}

}  // namespace halvex::j1939
