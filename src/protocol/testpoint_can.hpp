// The host's single node on the CAN bus: opens the adapter, claims address 176
// with the host NAME, buffers every received message and sends messages and
// requests. Construction blocks until the address is claimed or the claim failed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "protocol/heard_nodes.hpp"

namespace halvex::j1939 {
class ControllerApplication;
class Ecu;
struct Message;
}  // namespace halvex::j1939

namespace halvex::protocol {

inline constexpr int ADDRESS_CLAIMED_TIMEOUT_S = 2;
inline constexpr std::uint32_t CAN_BITRATE = 250000;
inline constexpr std::uint8_t PREFERABLE_ADDRESS = 176;

inline constexpr std::uint8_t UNKNOWN_SOURCE = 254;  // J1939's null address

struct RxCanMessage {
    double timestamp = 0.0;
    std::uint32_t pgn = 0;
    std::vector<std::uint8_t> data;
    // The sender's address: on a vehicle bus other nodes may send the same
    // group, and only the controller's messages answer an exchange.
    std::uint8_t source = UNKNOWN_SOURCE;

    // The timestamp takes no part.
    friend bool operator==(const RxCanMessage& a, const RxCanMessage& b) { return a.pgn == b.pgn && a.data == b.data; }
    // CanMessage(timestamp=12.500000, pgn=0x1ff01, data=73a6)
    [[nodiscard]] std::string to_string() const;
};

// The received messages in arrival order, shared between the stack's
// reception thread (append) and the caller (reads, clear). Every read returns
// copies. Beyond the limit the oldest message is dropped, so an idle
// connection on a busy bus cannot grow without end; an exchange only needs
// what arrives after its own clear.
class RxMessageBuffer {
public:
    static constexpr std::size_t DEFAULT_LIMIT = 100000;

    explicit RxMessageBuffer(std::size_t limit = DEFAULT_LIMIT);

    void append(RxCanMessage message);
    void clear();
    [[nodiscard]] std::vector<RxCanMessage> all() const;
    // t_start <= timestamp <= t_end; a PGN of none matches every message.
    [[nodiscard]] std::vector<RxCanMessage> select(std::optional<std::uint32_t> pgn, double t_start,
                                                   double t_end) const;
    [[nodiscard]] std::vector<RxCanMessage> with_pgn(std::uint32_t pgn) const;
    // Blocks until the buffer holds a message of that PGN (of any PGN when
    // none) from that source (from any when none), or until deadline;
    // whether it does then.
    [[nodiscard]] bool wait_for(std::optional<std::uint32_t> pgn, std::chrono::steady_clock::time_point deadline,
                                std::optional<std::uint8_t> source = std::nullopt) const;

private:
    const std::size_t _limit;
    mutable std::mutex _lock;
    mutable std::condition_variable _arrived;
    std::deque<RxCanMessage> _messages;
};

// "Windows" on Windows, elsewhere the kernel's name (uname), such as "Linux".
[[nodiscard]] std::string operating_system_name();

class CanConfigLoader {
public:
    static constexpr const char* CAN_CONFIG_PATH_LOCAL = "can_config.local.yaml";
    static constexpr const char* CAN_CONFIG_PATH_GLOBAL = "can_config.yaml";

    // Loads at once from the first of can_settings_directories() that holds a
    // settings file, or from config_dir alone when given (tests).
    explicit CanConfigLoader(std::optional<std::filesystem::path> config_dir = std::nullopt);

    [[nodiscard]] const std::optional<YAML::Node>& get_can_config() const noexcept { return can_config; }
    void load_can_config();

    std::optional<YAML::Node> can_config;

private:
    std::vector<std::filesystem::path> _config_dirs;
};

// How construction waits for the address claim: by looking every 0.1 s, as
// the window does, or by waking on the application's change of state.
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

    [[nodiscard]] virtual std::vector<RxCanMessage> get_rx_messages() const;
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

    // Frames the adapter refused to put on the bus since the link opened (0
    // for adapters that cannot tell), and whether the host gave its address
    // up to another node that claimed it: what can explain a silence.
    [[nodiscard]] std::uint64_t adapter_refusals() const;
    [[nodiscard]] bool address_lost() const;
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
