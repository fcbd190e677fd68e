// Reassembly of multi-packet messages sent to us: BAM to all nodes and
// RTS/CTS to one of our addresses (J1939-21). Plain state, no threads: the
// caller serialises calls and passes the time.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "j1939/clock.hpp"
#include "j1939/transport_port.hpp"

namespace halvex::j1939 {

class TransportReceiver {
public:
    explicit TransportReceiver(TransportPort& port) : _port(port) {}

    // RTS, BAM or Abort from id.source to id.destination (one of ours, or all nodes for BAM).
    void on_connection_management(const CanId& id, const ConnectionManagement& cm, TimePoint now);
    void on_data_packet(const CanId& id, std::span<const std::uint8_t> data, double timestamp, TimePoint now);
    // Ends sessions whose peer has been silent too long, with Abort for RTS/CTS.
    void expire(TimePoint now);
    [[nodiscard]] std::optional<TimePoint> next_deadline() const;
    // Our address is gone: its sessions end without a word.
    void drop_destination(std::uint8_t address);
    // The node at address leaves the bus: each RTS/CTS session to it gets an
    // Abort; broadcasts it was receiving stay for drop_destination. The
    // bus's error reaches the caller.
    void abort_connections(std::uint8_t address);
    void clear() { _sessions.clear(); }

private:
    struct Key {
        std::uint8_t source;
        std::uint8_t destination;  // GLOBAL_ADDRESS for BAM
        // clang-tidy 14 takes the defaulted comparison for a literal 0.
        friend auto operator<=>(const Key&, const Key&) = default;  // NOLINT(modernize-use-nullptr)
    };
    struct Session {
        std::uint8_t priority = TRANSPORT_PRIORITY;
        std::uint32_t pgn = 0;
        std::uint16_t size = 0;
        std::uint8_t packets = 0;
        std::uint8_t max_per_cts = NO_PACKET_LIMIT;
        std::uint8_t next_sequence = 1;
        std::uint8_t window_last = 0;  // last packet our CTS asked for
        std::vector<std::uint8_t> buffer;
        std::vector<std::uint8_t> last_packet;  // as received, for telling a repeat
        TimePoint deadline;
    };

    void open_connection(const CanId& id, const ConnectionManagement& cm, TimePoint now);
    void open_broadcast(const CanId& id, const ConnectionManagement& cm, TimePoint now);
    void on_abort(const CanId& id, const ConnectionManagement& cm);
    void accept_packet(const Key& key, Session& session, std::span<const std::uint8_t> data, double timestamp,
                       TimePoint now);
    [[nodiscard]] static bool is_repeat(const Key& key, const Session& session, std::span<const std::uint8_t> data);
    [[nodiscard]] static bool covers_its_part(const Session& session, std::span<const std::uint8_t> data);
    void refuse_sequence(const Key& key, std::uint8_t sequence);
    void refuse_short(const Key& key, std::size_t size);
    void end_session(const Key& key, AbortReason reason);
    void finish(const Key& key, Session& session, double timestamp);
    void send_clear_to_send(const Key& key, Session& session, TimePoint now);
    void send_abort(const Key& key, std::uint32_t pgn, AbortReason reason);

    TransportPort& _port;
    std::map<Key, Session> _sessions;
};

}  // namespace halvex::j1939
