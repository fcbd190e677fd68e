// Our multi-packet transfers (J1939-21): BAM to all nodes, paced on the
// timer, and RTS/CTS to one address. One transfer at a time per pair of
// addresses; later ones wait their turn. Plain state, no threads: the caller
// serialises calls.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "j1939/clock.hpp"
#include "j1939/transport_port.hpp"

namespace halvex::j1939 {

class TransportSender {
public:
    TransportSender(TransportPort& port, const Clock& clock) : _port(port), _clock(clock) {}

    // Sends the announcement (BAM for GLOBAL_ADDRESS, else RTS) now, or queues
    // the transfer behind the one in progress between the same addresses.
    // The announcement's send errors reach the caller.
    void start(std::uint8_t source, std::uint8_t destination, std::uint32_t pgn, std::vector<std::uint8_t> data);
    // CTS, EndOfMsgAck or Abort from id.source to id.destination (one of ours).
    void on_connection_management(const CanId& id, const ConnectionManagement& cm);
    // Sends BAM packets that are due and ends transfers whose receiver fell silent.
    void tick(TimePoint now);
    [[nodiscard]] std::optional<TimePoint> next_deadline() const;
    // Our address is gone: its transfers end without a word.
    void drop_source(std::uint8_t address);
    // The node at source leaves the bus, ending its transfers as J1939-21 lets
    // a sender: those not yet announced are dropped, each RTS/CTS session gets
    // an Abort, and a BAM under way goes on to its last packet (a receiver
    // could only time out on a broadcast cut short, and has no one to ask).
    void wind_down(std::uint8_t source);
    // A BAM from source is still under way.
    [[nodiscard]] bool broadcasting(std::uint8_t source) const;
    void clear();
    // The first bus failure met while sending later packets, once.
    [[nodiscard]] std::exception_ptr take_failure() { return std::exchange(_failure, nullptr); }

private:
    struct Key {
        std::uint8_t source;
        std::uint8_t destination;
        // clang-tidy 14 takes the defaulted comparison for a literal 0.
        friend auto operator<=>(const Key&, const Key&) = default;  // NOLINT(modernize-use-nullptr)
    };
    enum class Phase { BROADCASTING, AWAITING_CTS, HOLDING, AWAITING_ACK };
    struct Transfer {
        Key key{};
        std::uint32_t pgn = 0;
        std::vector<std::uint8_t> data;
    };
    struct Session {
        Transfer transfer;
        std::uint8_t packets = 0;
        std::uint8_t next_sequence = 1;  // BAM: the next packet to send
        Phase phase = Phase::BROADCASTING;
        TimePoint deadline;
    };

    void announce(Transfer transfer);
    void on_clear_to_send(Session& session, const ConnectionManagement& cm);
    void send_packet(const Session& session, std::uint8_t sequence);
    bool step_broadcast(Session& session);
    void send_abort(const Key& key, std::uint32_t pgn, AbortReason reason);
    void end_session(Key key);  // by value: callers may pass the key of the session it erases
    void fail_session(const Key& key);
    void start_waiting(const Key& key);

    TransportPort& _port;
    const Clock& _clock;
    std::map<Key, Session> _sessions;
    std::deque<Transfer> _waiting;
    std::exception_ptr _failure;
};

}  // namespace halvex::j1939
