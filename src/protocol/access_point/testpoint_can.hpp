// The host's single node on the CAN bus: opens the adapter, claims address 176
// with the host NAME, buffers every received message and sends messages and
// requests. Construction blocks until the address is claimed or the claim failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/access_point/heard_nodes.hpp"
#include "protocol/access_point/rx_message_buffer.hpp"

namespace halvex::j1939 {
class ControllerApplication;
class Ecu;
struct Message;
}  // namespace halvex::j1939

namespace halvex::protocol {

inline constexpr int ADDRESS_CLAIMED_TIMEOUT_S = 2;
inline constexpr std::uint32_t CAN_BITRATE = 250000;
inline constexpr std::uint8_t PREFERABLE_ADDRESS = 176;

// How construction waits for the address claim: by looking every 0.1 s, or
// by waking on the application's change of state (the window, halvexctl).
enum class ClaimWait { POLL, EVENT };

class TestPointCan {
public:
    // Throws InvalidValueError "CAN interface or channel not defined.", the
    // settings' LookupError, the CAN layer's error, or TimeoutError. The
    // settings come from the executable's directory, or from config_dir when
    // given (tests).
    explicit TestPointCan(std::optional<std::string> interface = std::nullopt,
                          std::optional<std::string> channel = std::nullopt,
                          const std::optional<std::string>& config_dir = std::nullopt,
                          ClaimWait claim_wait = ClaimWait::POLL);
    // The operations the window uses are virtual so that a test can stand in
    // a node whose shutdown hangs or whose link fails at a chosen moment.
    virtual ~TestPointCan();
    TestPointCan(const TestPointCan&) = delete;
    TestPointCan& operator=(const TestPointCan&) = delete;

    // Opens the adapter and claims the address. On a failure (the CAN layer's
    // error, the claim's time-out) everything it opened is shut down again
    // before the error is raised. A running node is stopped first.
    void start();
    // Safe to call twice and from another thread; may block while the stack
    // shuts down. A second caller waits for a shutdown in progress.
    virtual void stop();

    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages() const;
    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_within_time_range(double t_start, double t_end) const;
    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_with_broadcast_pgn(std::uint32_t pgn) const;
    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_with_broadcast_pgn_within_time_range(std::uint32_t pgn,
                                                                                                 double t_start,
                                                                                                 double t_end) const;
    void clear_rx_messages();
    // Blocks until the buffer holds a message of that PGN (of any PGN when
    // none) from that source (from any when none) or until deadline, waking
    // as the message arrives; whether one is there. For callers that wait on
    // events rather than poll the buffer.
    [[nodiscard]] bool wait_for_rx_message(std::optional<std::uint32_t> pgn,
                                           std::chrono::steady_clock::time_point deadline,
                                           std::optional<std::uint8_t> source = std::nullopt) const;
    // The messages received after the cursor, in arrival order, moving the
    // cursor past them: a reader that keeps its cursor sees each message
    // once, and copies only what is new to it.
    [[nodiscard]] virtual std::vector<RxCanMessage> get_rx_messages_after(RxCursor& cursor) const;
    // Blocks until a message arrives after the cursor, or until deadline;
    // whether one did.
    [[nodiscard]] bool wait_for_rx_message_after(const RxCursor& cursor,
                                                 std::chrono::steady_clock::time_point deadline) const;

    // Frames the adapter refused to put on the bus since the link opened (0
    // for adapters that cannot tell), and whether the host gave its address
    // up to another node that claimed it: what can explain a silence.
    [[nodiscard]] std::uint64_t adapter_refusals() const;
    [[nodiscard]] bool address_lost() const;
    // The adapter failed (pulled out, its port gone): no answer can come any
    // more. A wait for one ends at once rather than at its time-out.
    [[nodiscard]] bool link_failed() const;
    // The nodes heard since the link opened (heard_nodes.hpp), by address.
    [[nodiscard]] std::vector<HeardNode> heard_nodes() const { return _heard->nodes(); }
    // The NAME the host claims its address with.
    [[nodiscard]] static const j1939::Name& host_name();

    virtual void send_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t priority = 6);
    void send_p2p_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t dest_address,
                          std::uint8_t priority = 6);
    virtual void send_pgn_request(std::uint64_t pgn, std::uint8_t dest = 255);

private:
    // Runs on the stack's reception thread; it holds the buffer, not this
    // object, so a late delivery never touches a destroyed access point.
    static void _ca_receive(RxMessageBuffer& buffer, const j1939::Message& message);
    void _take_settings(const std::optional<std::string>& config_dir);
    void _wait_for_claim() const;
    static void _ask_who_is_there(j1939::ControllerApplication& ca);
    void _await_claim() const;
    [[noreturn]] void _claim_timed_out() const;
    [[nodiscard]] std::shared_ptr<j1939::ControllerApplication> _application() const;

    std::optional<std::string> _interface;
    std::optional<std::string> _channel;
    ClaimWait _claim_wait = ClaimWait::POLL;
    std::shared_ptr<j1939::ControllerApplication> _ca;
    std::shared_ptr<j1939::Ecu> _ecu;
    std::shared_ptr<RxMessageBuffer> _rx_msg;
    std::shared_ptr<HeardNodes> _heard = std::make_shared<HeardNodes>();
    mutable std::mutex _lifecycle_lock;  // guards _ca and _ecu
    std::mutex _stop_lock;               // one shutdown at a time
};

}  // namespace halvex::protocol
