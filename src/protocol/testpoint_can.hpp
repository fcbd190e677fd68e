// The host's single node on the CAN bus: opens the adapter, claims address 176
// with the host NAME, buffers every received message and sends messages and
// requests. Construction blocks until the address is claimed or the claim failed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <yaml-cpp/node/node.h>

namespace halvex::j1939 {
class ControllerApplication;
class Ecu;
struct Message;
}  // namespace halvex::j1939

namespace halvex::protocol {

inline constexpr int ADDRESS_CLAIMED_TIMEOUT_S = 2;
inline constexpr std::uint32_t CAN_BITRATE = 250000;
inline constexpr std::uint8_t PREFERABLE_ADDRESS = 176;

struct RxCanMessage {
    double timestamp = 0.0;
    std::uint32_t pgn = 0;
    std::vector<std::uint8_t> data;

    // The timestamp takes no part.
    friend bool operator==(const RxCanMessage& a, const RxCanMessage& b) { return a.pgn == b.pgn && a.data == b.data; }
    // CanMessage(timestamp=12.500000, pgn=0x1ff01, data=73a6)
    [[nodiscard]] std::string to_string() const;
};

class CanConfigLoader {
public:
    static constexpr const char* CAN_CONFIG_PATH_LOCAL = "can_config.local.yaml";
    static constexpr const char* CAN_CONFIG_PATH_GLOBAL = "can_config.yaml";

    // Loads at once from the directory that holds the program's executable, or
    // from config_dir when given (tests).
    explicit CanConfigLoader(std::optional<std::string> config_dir = std::nullopt);

    [[nodiscard]] const std::optional<YAML::Node>& get_can_config() const noexcept { return can_config; }
    void load_can_config();

    std::optional<YAML::Node> can_config;

private:
    [[nodiscard]] std::optional<YAML::Node> _load_yaml_file(const std::string& file_name) const;
    std::string _config_dir;
};

class TestPointCan {
public:
    // Throws InvalidValueError "CAN interface or channel not defined.", the
    // settings' LookupError, the CAN layer's error, or TimeoutError.
    explicit TestPointCan(std::optional<std::string> interface = std::nullopt,
                          std::optional<std::string> channel = std::nullopt);
    ~TestPointCan();
    TestPointCan(const TestPointCan&) = delete;
    TestPointCan& operator=(const TestPointCan&) = delete;

    void start();
    // Safe to call twice and from another thread; may block while the stack shuts down.
    void stop();

    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages() const;
    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_within_time_range(double t_start, double t_end) const;
    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_with_broadcast_pgn(std::uint32_t pgn) const;
    [[nodiscard]] std::vector<RxCanMessage> get_rx_messages_with_broadcast_pgn_within_time_range(
        std::uint32_t pgn, double t_start, double t_end) const;
    void clear_rx_messages();

    void send_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t priority = 6);
    void send_p2p_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t dest_address,
                          std::uint8_t priority = 6);
    void send_pgn_request(std::uint64_t pgn, std::uint8_t dest = 255);

private:
    void _ca_receive(const j1939::Message& message);

    std::optional<std::string> _interface;
    std::optional<std::string> _channel;
    std::shared_ptr<j1939::ControllerApplication> _ca;
    std::shared_ptr<j1939::Ecu> _ecu;
    mutable std::mutex _rx_lock;
    std::vector<RxCanMessage> _rx_msg;
    mutable std::mutex _lifecycle_lock;
};

}  // namespace halvex::protocol
