/*
 * Keeps a tally of bus traffic per source address, built up frame by frame in on_frame and handed
 * out as copies by nodes. A frame is counted first; then an Address Claimed sets the NAME, a
 * connection management frame may open a transfer, and a data frame advances it. The helpers take
 * no lock: they change a node inside the map and rely on on_frame holding _lock.
 */
#include "protocol/access_point/heard_nodes.hpp"

#include <algorithm>

#include "j1939/message.hpp"
#include "j1939/transport_frames.hpp"

namespace halvex::protocol {
namespace {

constexpr std::size_t NAME_BYTES = 8;
constexpr std::size_t PACKET_PAYLOAD = 7;

void note_pgn(HeardNode& node, std::uint32_t pgn) {
    if (node.pgns.size() < HeardNodes::MAX_PGNS_PER_NODE || node.pgns.contains(pgn)) {
        node.pgns.insert(pgn);
    }
}

// A transport's own group says little; the group it carries says what the node sends.
void note_transport_start(HeardNode& node, std::span<const std::uint8_t> data) {
    const auto cm = j1939::ConnectionManagement::decode(data);
    if (cm &&
        (cm->control == j1939::TpControl::BROADCAST_ANNOUNCE || cm->control == j1939::TpControl::REQUEST_TO_SEND)) {
        note_pgn(node, cm->pgn);
        // Replaces the previous transfer even if it was unfinished, so only the latest
        // announcement is tracked.
        node.transfer = HeardTransfer{.pgn = cm->pgn, .size = cm->total_size, .packets = cm->total_packets};
    }
}

void note_data_packet(HeardNode& node, std::span<const std::uint8_t> data) {
    if (!node.transfer || node.transfer->broken || node.transfer->complete() || data.empty()) {
        return;
    }
    HeardTransfer& transfer = *node.transfer;
    const std::uint8_t sequence = data[0];
    if (sequence == transfer.received && transfer.received > 0) {
        return;  // a repeat of the packet before
    }
    const std::size_t size = transfer.size;
    const std::size_t before = PACKET_PAYLOAD * transfer.received;
    // The last packet may carry less: for 9 bytes, packet 1 needs 7 and packet 2 needs 2, so its
    // frame must hold at least 3 bytes with the sequence number.
    const std::size_t part = size > before ? std::min(PACKET_PAYLOAD, size - before) : 0;
    if (sequence != transfer.received + 1 || data.size() < 1 + part) {
        transfer.broken = true;
        return;
    }
    ++transfer.received;
}

}  // namespace

void HeardNodes::clear() {
    std::scoped_lock lock(_lock);
    _nodes.clear();
}

void HeardNodes::on_frame(const j1939::CanId& id, std::span<const std::uint8_t> data, double timestamp) {
    const std::uint32_t pgn = id.pgn();
    std::scoped_lock lock(_lock);
    HeardNode& node = _nodes[id.source];
    node.address = id.source;
    ++node.frames;
    node.last_seen = std::max(node.last_seen, timestamp);
    note_pgn(node, pgn);
    if (pgn == j1939::PGN_ADDRESS_CLAIMED && data.size() >= NAME_BYTES) {
        std::array<std::uint8_t, NAME_BYTES> bytes{};
        std::copy_n(data.begin(), NAME_BYTES, bytes.begin());
        const j1939::Name claimed = j1939::Name::from_bytes(bytes);
        // Must run before the NAME is overwritten below. Once set, the flag stays until clear,
        // even if the first NAME claims again.
        node.claimed_by_several_names |= node.name && *node.name != claimed;
        node.name = claimed;
    } else if (pgn == j1939::PGN_TP_CM) {
        note_transport_start(node, data);
    } else if (pgn == j1939::PGN_TP_DT) {
        note_data_packet(node, data);
    }
}

std::vector<HeardNode> HeardNodes::nodes() const {
    std::scoped_lock lock(_lock);
    std::vector<HeardNode> all;
    all.reserve(_nodes.size());
    for (const auto& [address, node] : _nodes) {
        all.push_back(node);
    }
    return all;
}

}  // namespace halvex::protocol
