/*
 * Sends multi-packet messages, with at most one session per pair of addresses and a queue for the
 * rest. Starting a transfer sends its announcement; after that, broadcasts advance by one packet
 * per due tick, while connections send what each Clear To Send asks for. However a session ends in
 * these two paths, the next waiting transfer between the same addresses is announced. Bus errors
 * met there are not thrown but kept, the first one only, until take_failure collects it. The
 * caller has to run tick by the time next_deadline gives.
 */
#include "j1939/transport_sender.hpp"

#include <algorithm>

#include "j1939/diagnostics_log.hpp"

namespace halvex::j1939 {
namespace {

using namespace transport_timing;

}  // namespace

void TransportSender::start(std::uint8_t source, std::uint8_t destination, std::uint32_t pgn,
                            std::vector<std::uint8_t> data) {
    Transfer transfer{Key{source, destination}, pgn, std::move(data)};
    const bool busy =
        _sessions.contains(transfer.key) ||
        std::any_of(_waiting.begin(), _waiting.end(), [&](const Transfer& t) { return t.key == transfer.key; });
    if (busy) {
        _waiting.push_back(std::move(transfer));
        return;
    }
    announce(std::move(transfer));
}

void TransportSender::announce(Transfer transfer) {
    const Key key = transfer.key;
    // Both casts rely on the data fitting one transfer: 255 packets of 7 bytes, or 1785 bytes. The
    // size is not checked here.
    const auto size = static_cast<std::uint16_t>(transfer.data.size());
    const auto packets = static_cast<std::uint8_t>(packets_for(transfer.data.size()));
    const bool broadcast = key.destination == GLOBAL_ADDRESS;
    const ConnectionManagement announcement =
        broadcast ? ConnectionManagement::broadcast_announce(size, packets, transfer.pgn)
                  : ConnectionManagement::request_to_send(size, packets, transfer.pgn);
    // Sent before the session is stored, so that a bus error leaves no session behind and the pair
    // of addresses stays free.
    _port.send_frame(transport_id(PGN_TP_CM, key.source, key.destination), announcement.encode());
    Session session;
    session.transfer = std::move(transfer);
    session.packets = packets;
    session.phase = broadcast ? Phase::BROADCASTING : Phase::AWAITING_CTS;
    session.deadline = _clock.now() + (broadcast ? TimePoint::duration(BAM_PACKET_INTERVAL) : TimePoint::duration(T3));
    _sessions.insert_or_assign(key, std::move(session));
}

void TransportSender::on_connection_management(const CanId& id, const ConnectionManagement& cm) {
    // The answer comes from the receiver, so its addresses are swapped to find the session kept
    // under our address first.
    const Key key{id.destination(), id.source};
    const auto it = _sessions.find(key);
    // Broadcasts take no answers, and one that names another PGN belongs to a different transfer,
    // such as one already ended.
    if (it == _sessions.end() || it->second.phase == Phase::BROADCASTING || it->second.transfer.pgn != cm.pgn) {
        return;
    }
    switch (cm.control) {
        case TpControl::CLEAR_TO_SEND:
            try {
                on_clear_to_send(it->second, cm);
            } catch (...) {
                // Keeps the first error; later ones do not replace it until take_failure has
                // cleared it.
                _failure = _failure ? _failure : std::current_exception();
                fail_session(key);
            }
            break;
        case TpControl::END_OF_MESSAGE_ACK:
            end_session(key);
            break;
        case TpControl::ABORT:
            j1939_log().warn("Transfer of PGN {:#x} to {:#04x} aborted by the receiver (reason {})", cm.pgn, id.source,
                             cm.abort_reason);
            end_session(key);
            break;
        case TpControl::REQUEST_TO_SEND:
        case TpControl::BROADCAST_ANNOUNCE:
            break;  // for our receiving side
    }
}

void TransportSender::on_clear_to_send(Session& session, const ConnectionManagement& cm) {
    // A CTS for 0 packets asks us to hold: nothing is sent, and the receiver has T4 to follow up
    // with another CTS.
    if (cm.packets_to_send == 0) {
        session.phase = Phase::HOLDING;
        session.deadline = _clock.now() + T4;
        return;
    }
    if (cm.next_packet == 0 || cm.next_packet > session.packets) {
        j1939_log().warn("CTS from {:#04x} asks for packet {} of {}; transfer aborted",
                         session.transfer.key.destination, cm.next_packet, session.packets);
        const Key key = session.transfer.key;
        // The Abort goes out before end_session, which may announce the next transfer to the same
        // receiver; sent afterwards, it could hit that one instead.
        send_abort(key, session.transfer.pgn, AbortReason::BAD_SEQUENCE_NUMBER);
        end_session(key);
        return;
    }
    // With 10 packets, a CTS for 4 from packet 9 gives min(10, 12) = 10, so 9 and 10 are sent. The
    // arithmetic is unsigned because an 8-bit counter could never pass a last packet of 255. A CTS
    // may also point back to packets already sent, which are then sent again.
    const unsigned last = std::min<unsigned>(session.packets, unsigned{cm.next_packet} + cm.packets_to_send - 1);
    for (unsigned sequence = cm.next_packet; sequence <= last; ++sequence) {
        send_packet(session, static_cast<std::uint8_t>(sequence));
    }
    // Once the last packet is out, only the acknowledgement is due; before that, the receiver has
    // to open the next window.
    session.phase = last == session.packets ? Phase::AWAITING_ACK : Phase::AWAITING_CTS;
    session.deadline = _clock.now() + T3;
}

void TransportSender::send_packet(const Session& session, std::uint8_t sequence) {
    const Key& key = session.transfer.key;
    _port.send_frame(transport_id(PGN_TP_DT, key.source, key.destination),
                     data_packet(session.transfer.data, sequence));
}

void TransportSender::tick(TimePoint now) {
    // Keys are gathered first, because ending a session erases it from the map and may insert its
    // successor. A successor announced during this call waits for a later tick.
    std::vector<Key> due;
    for (const auto& [key, session] : _sessions) {
        if (session.deadline <= now) {
            due.push_back(key);
        }
    }
    for (const Key& key : due) {
        const auto it = _sessions.find(key);
        if (it == _sessions.end()) {
            continue;
        }
        try {
            // A due broadcast only has its next packet to send, whereas for a connection in any
            // phase a passed deadline means that the receiver fell silent.
            if (step_broadcast(it->second)) {
                continue;
            }
            j1939_log().warn("Transfer of PGN {:#x} to {:#04x} timed out waiting for the receiver",
                             it->second.transfer.pgn, key.destination);
            send_abort(key, it->second.transfer.pgn, AbortReason::TIMEOUT);
            end_session(key);
        } catch (...) {
            _failure = _failure ? _failure : std::current_exception();
            fail_session(key);
        }
    }
}

// Sends the next packet of a BAM; false when the session is not a BAM.
bool TransportSender::step_broadcast(Session& session) {
    if (session.phase != Phase::BROADCASTING) {
        return false;
    }
    send_packet(session, session.next_sequence);
    if (session.next_sequence == session.packets) {
        // This destroys the session that the parameter refers to, so nothing may touch it
        // afterwards.
        end_session(session.transfer.key);
        return true;
    }
    ++session.next_sequence;
    // Measured after the send, so that the gap on the bus is never below the interval.
    session.deadline = _clock.now() + BAM_PACKET_INTERVAL;
    return true;
}

void TransportSender::send_abort(const Key& key, std::uint32_t pgn, AbortReason reason) {
    _port.send_frame(transport_id(PGN_TP_CM, key.source, key.destination),
                     ConnectionManagement::abort(reason, pgn).encode());
}

void TransportSender::end_session(Key key) {
    _sessions.erase(key);
    start_waiting(key);
}

void TransportSender::fail_session(const Key& key) {
    j1939_log().warn("Transfer to {:#04x} ended: the bus failed", key.destination);
    end_session(key);
}

// Announces the oldest waiting transfer for this pair of addresses. One whose announcement fails
// is dropped and the next is tried: if the first of three fails and the second succeeds, the third
// stays queued. The search restarts each time because the erase invalidates the deque's iterators.
void TransportSender::start_waiting(const Key& key) {
    for (auto it = std::find_if(_waiting.begin(), _waiting.end(), [&](const Transfer& t) { return t.key == key; });
         it != _waiting.end();
         it = std::find_if(_waiting.begin(), _waiting.end(), [&](const Transfer& t) { return t.key == key; })) {
        Transfer next = std::move(*it);
        _waiting.erase(it);
        try {
            announce(std::move(next));
            return;
        } catch (...) {
            _failure = _failure ? _failure : std::current_exception();
            j1939_log().warn("Transfer to {:#04x} not started: the bus failed", key.destination);
        }
    }
}

std::optional<TimePoint> TransportSender::next_deadline() const { return earliest_deadline(_sessions); }

// The queue is purged along with the sessions, so no successor needs announcing.
void TransportSender::drop_source(std::uint8_t address) {
    std::erase_if(_sessions, [address](const auto& entry) { return entry.first.source == address; });
    std::erase_if(_waiting, [address](const Transfer& t) { return t.key.source == address; });
}

void TransportSender::wind_down(std::uint8_t source) {
    // Emptied first, so that a broadcast left running has no successor from this source to
    // announce when it ends.
    std::erase_if(_waiting, [source](const Transfer& t) { return t.key.source == source; });
    std::vector<Key> connections;
    for (const auto& [key, session] : _sessions) {
        if (key.source == source && session.phase != Phase::BROADCASTING) {
            connections.push_back(key);
        }
    }
    for (const Key& key : connections) {
        const std::uint32_t pgn = _sessions.at(key).transfer.pgn;
        // Erased directly rather than through end_session, and before the Abort, so that the
        // session is gone even if the send fails. Each failure is caught on its own, so the other
        // connections still get their Abort.
        _sessions.erase(key);
        try {
            // No reason of J1939-21's list fits a sender that leaves.
            send_abort(key, pgn, AbortReason::UNSPECIFIED);
        } catch (...) {
            _failure = _failure ? _failure : std::current_exception();
        }
    }
}

bool TransportSender::broadcasting(std::uint8_t source) const {
    return std::any_of(_sessions.begin(), _sessions.end(), [source](const auto& entry) {
        return entry.first.source == source && entry.second.phase == Phase::BROADCASTING;
    });
}

// A bus failure already recorded stays available to take_failure.
void TransportSender::clear() {
    _sessions.clear();
    _waiting.clear();
}

}  // namespace halvex::j1939
