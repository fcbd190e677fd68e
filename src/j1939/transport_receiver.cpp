/*
 * Reassembles multi-packet messages: an announcement opens a session keyed by sender and
 * destination, data packets fill its buffer strictly in order, and the last one hands the message
 * to the port. Connection transfers advance in windows, each opened by a Clear To Send, while
 * broadcasts get no answer at all. A data packet that is out of order or too short ends its
 * session, with an Abort if it was a connection. Silence is noticed only when the caller runs
 * expire, and next_deadline tells when that is due.
 */
#include "j1939/transport_receiver.hpp"

#include <algorithm>
#include <utility>

#include "j1939/diagnostics_log.hpp"
#include "j1939/wire.hpp"

namespace halvex::j1939 {
namespace {

using namespace transport_timing;

// Why an announcement cannot be accepted, if it cannot.
std::optional<AbortReason> announcement_fault(const ConnectionManagement& cm) {
    if (cm.total_size > MAX_TRANSPORT_BYTES) {
        return AbortReason::MESSAGE_TOO_LARGE;
    }
    // The count must match the size, because later offsets and the final trim rest on it. 20 bytes
    // take 3 packets of 7; a fourth would start at offset 21, and covers_its_part would subtract
    // past zero.
    if (cm.total_size <= SINGLE_FRAME_BYTES || cm.total_packets != packets_for(cm.total_size)) {
        return AbortReason::RESOURCES_NEEDED;
    }
    return std::nullopt;
}

}  // namespace

CanId transport_id(std::uint32_t transport_pgn, std::uint8_t source, std::uint8_t destination) {
    return CanId::for_pgn(transport_pgn, TRANSPORT_PRIORITY, source, destination);
}

void TransportReceiver::on_connection_management(const CanId& id, const ConnectionManagement& cm, TimePoint now) {
    switch (cm.control) {
        // GLOBAL_ADDRESS in a session key means that nobody is answered, so an RTS to all nodes or
        // a BAM to a single address opens nothing.
        case TpControl::REQUEST_TO_SEND:
            if (id.destination() != GLOBAL_ADDRESS) {
                open_connection(id, cm, now);
            }
            break;
        case TpControl::BROADCAST_ANNOUNCE:
            if (id.destination() == GLOBAL_ADDRESS) {
                open_broadcast(id, cm, now);
            }
            break;
        case TpControl::ABORT:
            on_abort(id, cm);
            break;
        case TpControl::CLEAR_TO_SEND:
        case TpControl::END_OF_MESSAGE_ACK:
            break;  // for our sending side
    }
}

void TransportReceiver::open_connection(const CanId& id, const ConnectionManagement& cm, TimePoint now) {
    const Key key{id.source, id.destination()};
    if (const auto fault = announcement_fault(cm)) {
        j1939_log().warn("Refused RTS from {:#04x}: {} bytes in {} packets", id.source, cm.total_size,
                         cm.total_packets);
        // By announcing anew the sender has given up its earlier transfer, so that session goes
        // even though the new one is refused.
        _sessions.erase(key);
        send_abort(key, cm.pgn, *fault);
        return;
    }
    if (_sessions.erase(key) != 0) {
        j1939_log().warn("RTS from {:#04x} replaces its unfinished transfer", id.source);
    }
    Session session;
    session.priority = id.priority;
    session.pgn = cm.pgn;
    session.size = cm.total_size;
    session.packets = cm.total_packets;
    // A limit of 0 would stall the transfer for good; take it as one packet per CTS.
    session.max_per_cts = std::max<std::uint8_t>(cm.max_per_cts, 1);
    // Room for whole packets, so that each full packet fits its slot; finish trims the excess. 20
    // bytes in 3 packets get 21.
    session.buffer.assign(std::size_t{cm.total_packets} * PACKET_PAYLOAD_BYTES, PADDING);
    send_clear_to_send(key, _sessions.emplace(key, std::move(session)).first->second, now);
}

void TransportReceiver::open_broadcast(const CanId& id, const ConnectionManagement& cm, TimePoint now) {
    const Key key{id.source, GLOBAL_ADDRESS};
    _sessions.erase(key);  // a new announcement replaces an unfinished one
    if (announcement_fault(cm)) {
        j1939_log().warn("Ignored BAM from {:#04x}: {} bytes in {} packets", id.source, cm.total_size,
                         cm.total_packets);
        return;
    }
    Session session;
    session.priority = id.priority;
    session.pgn = cm.pgn;
    session.size = cm.total_size;
    session.packets = cm.total_packets;
    // The window spans the whole broadcast, so accept_packet never comes to the point of asking
    // for more with a CTS.
    session.window_last = cm.total_packets;
    session.buffer.assign(std::size_t{cm.total_packets} * PACKET_PAYLOAD_BYTES, PADDING);
    session.deadline = now + T1;
    _sessions.emplace(key, std::move(session));
}

void TransportReceiver::on_abort(const CanId& id, const ConnectionManagement& cm) {
    const auto it = _sessions.find(Key{id.source, id.destination()});
    // The PGN must match too: an Abort about another transfer between the same addresses leaves
    // this one open.
    if (it != _sessions.end() && it->second.pgn == cm.pgn) {
        j1939_log().warn("Transfer of PGN {:#x} from {:#04x} aborted by the sender (reason {})", cm.pgn, id.source,
                         cm.abort_reason);
        _sessions.erase(it);
    }
}

// The order of the checks matters: an empty packet has no sequence byte to read, a repeat would
// otherwise count as out of sequence, and covers_its_part takes next_sequence for the packet's own
// number. The refusing calls erase the session, so the reference to it is dead once they return.
void TransportReceiver::on_data_packet(const CanId& id, std::span<const std::uint8_t> data, double timestamp,
                                       TimePoint now) {
    const Key key{id.source, id.destination()};
    const auto it = _sessions.find(key);
    if (it == _sessions.end()) {
        return;  // no transfer open: a stray or late packet
    }
    Session& session = it->second;
    if (data.empty()) {
        refuse_short(key, 0);
        return;
    }
    // After packet 3 of a BAM, next_sequence is 4. An identical packet 3 stops here without
    // extending the deadline, while a packet 3 with other bytes fails the sequence check below.
    if (is_repeat(key, session, data)) {
        return;  // the bus handed the same packet over twice
    }
    const std::uint8_t sequence = data[SEQUENCE_BYTE];
    if (sequence != session.next_sequence || sequence > session.window_last) {
        refuse_sequence(key, sequence);
        return;
    }
    if (!covers_its_part(session, data)) {
        refuse_short(key, data.size());
        return;
    }
    accept_packet(key, session, data, timestamp, now);
}

// CAN double reception can hand a BAM packet over twice in a row; with no
// receiver to answer, a broadcast would otherwise be lost to it. RTS/CTS
// keeps its Abort: the sender can repeat the transfer when asked.
bool TransportReceiver::is_repeat(const Key& key, const Session& session, std::span<const std::uint8_t> data) {
    // last_packet stays empty until a packet has been accepted, so the first one cannot pass for a
    // repeat.
    return key.destination == GLOBAL_ADDRESS && !session.last_packet.empty() &&
           std::equal(data.begin(), data.end(), session.last_packet.begin(), session.last_packet.end());
}

// A packet shorter than its share of the announced size would leave padding
// where data belongs; only the last may be short, and only to the size.
bool TransportReceiver::covers_its_part(const Session& session, std::span<const std::uint8_t> data) {
    // For 20 bytes in 3 packets, packet 3 starts at offset 14 and needs min(7, 6) = 6 bytes, so 7
    // bytes including the sequence number are enough.
    const std::size_t offset = (std::size_t{session.next_sequence} - 1) * PACKET_PAYLOAD_BYTES;
    const std::size_t needed = std::min(PACKET_PAYLOAD_BYTES, std::size_t{session.size} - offset);
    // Needs a non-empty packet, which on_data_packet ensures; with size 0 the subtraction would
    // wrap around and the test would pass.
    return data.size() - 1 >= needed;
}

void TransportReceiver::refuse_short(const Key& key, std::size_t size) {
    const Session& session = _sessions.at(key);
    j1939_log().warn("Packet {} from {:#04x} holds {} bytes, short of its part; transfer of PGN {:#x} dropped",
                     session.next_sequence, key.source, size, session.pgn);
    end_session(key, AbortReason::UNSPECIFIED);
}

// The session goes before the Abort is sent: a bus that fails the send must
// not leave behind a session that later packets could still complete.
void TransportReceiver::end_session(const Key& key, AbortReason reason) {
    // Copied before the erase, since the Abort has to name the PGN.
    const std::uint32_t pgn = _sessions.at(key).pgn;
    _sessions.erase(key);
    if (key.destination != GLOBAL_ADDRESS) {
        send_abort(key, pgn, reason);
    }
}

void TransportReceiver::refuse_sequence(const Key& key, std::uint8_t sequence) {
    const Session& session = _sessions.at(key);
    j1939_log().warn("Packet {} from {:#04x} out of sequence (expected {}); transfer of PGN {:#x} dropped", sequence,
                     key.source, session.next_sequence, session.pgn);
    // With packet 5 expected, 3 counts as a duplicate, while 7 and 0 are bad numbers; counting
    // starts at 1.
    const bool repeated = sequence != 0 && sequence < session.next_sequence;
    end_session(key, repeated ? AbortReason::DUPLICATE_SEQUENCE_NUMBER : AbortReason::BAD_SEQUENCE_NUMBER);
}

void TransportReceiver::accept_packet(const Key& key, Session& session, std::span<const std::uint8_t> data,
                                      double timestamp, TimePoint now) {
    const std::size_t offset = (std::size_t{session.next_sequence} - 1) * PACKET_PAYLOAD_BYTES;
    // Takes at most 7 bytes after the sequence number, so an overlong packet cannot spill into the
    // next one's slot.
    const auto payload = data.subspan(1, std::min(PACKET_PAYLOAD_BYTES, data.size() - 1));
    std::copy(payload.begin(), payload.end(), session.buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    session.last_packet.assign(data.begin(), data.end());
    // Tested before the increment, so that next_sequence cannot wrap to 0 after packet 255.
    if (session.next_sequence == session.packets) {
        finish(key, session, timestamp);
        return;
    }
    ++session.next_sequence;
    // At the end of a window the sender waits for our next CTS; within it, the next packet is due
    // before T1 runs out.
    if (session.next_sequence > session.window_last) {
        send_clear_to_send(key, session, now);
    } else {
        session.deadline = now + T1;
    }
}

void TransportReceiver::finish(const Key& key, Session& session, double timestamp) {
    Message message;
    // The transported message's own priority never travels; the announcement's stands in.
    message.priority = session.priority;
    message.pgn = PgnFields::of(session.pgn).group_pgn();
    message.source = key.source;
    message.destination = key.destination;
    message.timestamp = timestamp;
    message.data = std::move(session.buffer);
    // Cuts the padding behind the last data byte, for instance from 21 bytes down to an announced
    // 20.
    message.data.resize(session.size);
    // Copied out because the acknowledgement still needs them after the erase has destroyed the
    // session.
    const std::uint32_t pgn = session.pgn;
    const std::uint16_t size = session.size;
    const std::uint8_t packets = session.packets;
    // Erased before deliver and send_frame, so that an exception from either cannot leave a
    // session whose buffer has been moved out.
    _sessions.erase(key);
    // Delivered before the acknowledgement, which a failing bus may refuse:
    // the message itself is complete.
    _port.deliver(std::move(message));
    if (key.destination != GLOBAL_ADDRESS) {
        _port.send_frame(transport_id(PGN_TP_CM, key.destination, key.source),
                         ConnectionManagement::end_of_message_ack(size, packets, pgn).encode());
    }
}

void TransportReceiver::send_clear_to_send(const Key& key, Session& session, TimePoint now) {
    // With 10 packets and a limit of 4, the windows end at 4, 8 and 10: when packet 9 is next, 10
    // - 9 + 1 = 2 remain, so the last CTS asks for 2.
    const std::uint8_t remaining = static_cast<std::uint8_t>(session.packets - session.next_sequence + 1);
    const std::uint8_t count = std::min(remaining, session.max_per_cts);
    session.window_last = static_cast<std::uint8_t>(session.next_sequence + count - 1);
    // Set before the send, so that a session whose CTS could not be sent still runs into its
    // deadline.
    session.deadline = now + T2;
    _port.send_frame(transport_id(PGN_TP_CM, key.destination, key.source),
                     ConnectionManagement::clear_to_send(count, session.next_sequence, session.pgn).encode());
}

// The key reads from the sender to us, so the answer swaps its two addresses.
void TransportReceiver::send_abort(const Key& key, std::uint32_t pgn, AbortReason reason) {
    _port.send_frame(transport_id(PGN_TP_CM, key.destination, key.source),
                     ConnectionManagement::abort(reason, pgn).encode());
}

void TransportReceiver::expire(TimePoint now) {
    for (auto it = _sessions.begin(); it != _sessions.end();) {
        // A deadline equal to now has passed, so a caller waking exactly at next_deadline finds
        // its session due.
        if (it->second.deadline > now) {
            ++it;
            continue;
        }
        const Key key = it->first;
        const std::uint32_t pgn = it->second.pgn;
        j1939_log().warn("Transfer of PGN {:#x} from {:#04x} timed out after packet {} of {}", pgn, key.source,
                         it->second.next_sequence - 1, it->second.packets);
        // Erasing first also moves the iterator on. If the Abort then throws, this session is gone
        // and the later ones wait for the next call.
        it = _sessions.erase(it);
        if (key.destination != GLOBAL_ADDRESS) {
            send_abort(key, pgn, AbortReason::TIMEOUT);
        }
    }
}

std::optional<TimePoint> TransportReceiver::next_deadline() const { return earliest_deadline(_sessions); }

void TransportReceiver::drop_destination(std::uint8_t address) {
    std::erase_if(_sessions, [address](const auto& entry) { return entry.first.destination == address; });
}

void TransportReceiver::abort_connections(std::uint8_t address) {
    // Collected first, because erasing an entry inside the loop over the map would invalidate the
    // iterator that the loop stands on.
    std::vector<std::pair<Key, std::uint32_t>> connections;
    for (const auto& [key, session] : _sessions) {
        if (key.destination == address && address != GLOBAL_ADDRESS) {
            connections.emplace_back(key, session.pgn);
        }
    }
    for (const auto& [key, pgn] : connections) {
        _sessions.erase(key);
        send_abort(key, pgn, AbortReason::UNSPECIFIED);
    }
}

}  // namespace halvex::j1939
