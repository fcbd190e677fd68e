// The fan controller at address 128: keeps a 32-byte settings record, answers
// Requests for the settings group with it and takes writes of it, validating
// every enumerated byte. Runs on the simulated bus through our J1939 stack.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "bus_nodes.hpp"
#include "j1939/message.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "sim_options.hpp"

namespace halvex::sim {

inline constexpr std::uint8_t FAN_CONTROLLER_ADDRESS = 128;
// A second fan controller on the same vehicle, for the modes that need one.
inline constexpr std::uint8_t SECOND_CONTROLLER_ADDRESS = 129;
inline constexpr std::uint32_t SETTINGS_PGN = protocol::CanSettingsMsg::PGN;
inline constexpr std::size_t SETTINGS_LENGTH = protocol::CanSettingsMsg::DATA_LENGTH;

// The settings message as the controller keeps it: bytes, so that a fault
// can put into it what no record holds.
using SettingsRecord = std::array<std::uint8_t, SETTINGS_LENGTH>;

// The record's settings message, and the record a message holds (InvalidValueError
// for a byte that no member has).
[[nodiscard]] SettingsRecord encoded(const protocol::MsgConfig& record);
[[nodiscard]] protocol::MsgConfig decoded(const SettingsRecord& settings);

// BLDC, 0-5 V sensor input, 120-170 °F, 20.4 A, BLDC 1 on, relay driving
// positive, normal PWM polarity, the straight-line characteristic; status 0.
[[nodiscard]] SettingsRecord default_settings();

// The status and every setting each hold a value of their enumeration; the
// record is the message's full length or more.
[[nodiscard]] bool settings_are_valid(std::span<const std::uint8_t> payload);

// What a write does: the answer to send (none: no answer) and the record
// stored afterwards. None when the payload is another definer's record.
struct WriteOutcome {
    std::optional<SettingsRecord> answer;
    SettingsRecord stored;
};
[[nodiscard]] std::optional<WriteOutcome> take_write(const SettingsRecord& stored,
                                                     std::span<const std::uint8_t> payload, Fault fault);

// on_unplug_cue runs on the bus's thread when the fault's moment to pull the
// adapter comes: the first Request for the settings (UNPLUG_AFTER_REQUEST,
// after answering it), or a Request after a stored write
// (UNPLUG_BEFORE_READBACK, instead of answering it).
class FanController {
public:
    FanController(AnswerTransport transport, Fault fault, std::function<void()> on_unplug_cue,
                  std::uint8_t address = FAN_CONTROLLER_ADDRESS, SettingsRecord stored = default_settings());
    ~FanController();
    FanController(const FanController&) = delete;
    FanController& operator=(const FanController&) = delete;

    // Joins the bus and starts the address claim.
    void join(const std::string& bus_channel);
    void leave();
    [[nodiscard]] bool holds_address() const;

    [[nodiscard]] SettingsRecord stored_settings() const;
    // Replaces the stored record, as another tool's earlier write would have.
    void store_settings(const SettingsRecord& record);
    // Sends the stored record to all nodes, unasked.
    void broadcast_settings();

private:
    void on_message(const j1939::Message& message);
    void on_request(const j1939::Message& message);
    void on_write(const j1939::Message& message);
    void answer_read(std::uint8_t requester);
    void send_settings(std::span<const std::uint8_t> payload, std::uint8_t requester, AnswerTransport transport);

    const AnswerTransport _transport;
    const Fault _fault;
    const std::uint8_t _address;
    std::function<void()> _on_unplug_cue;
    std::atomic<bool> _requested{false};
    std::atomic<bool> _written{false};
    mutable std::mutex _lock;
    SettingsRecord _stored;
    std::unique_ptr<BusNode> _node;
};

}  // namespace halvex::sim
