// The exchanges with the fan controller over one access point: reading the
// configuration, writing it, judging the controller's status and verifying a
// write by reading it back. No widgets: it reports through a logger and a
// callback for a lost link, so that every program that talks to the
// controller uses the same exchanges and the same log lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <spdlog/logger.h>

#include "j1939/name.hpp"
#include "protocol/access_point/heard_nodes_report.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {

class TestPointCan;
struct RxCanMessage;

// Blocks until a message arrives that the exchange has not looked at yet, or
// until deadline; whether one did. It returns at once when the exchange has
// its answer already.
using ArrivalWait = std::function<bool(std::chrono::steady_clock::time_point deadline)>;

// What happens between two looks at the receive buffer, given the poll
// interval and the wait for the next message. Each look takes only the
// messages that arrived since the one before, so a pause may end early.
using PollPause = std::function<void(std::chrono::milliseconds interval, const ArrivalWait& arrival)>;

// Waits for the next message, at most the interval: an exchange then ends as
// soon as its answer is in.
void arrival_pause(std::chrono::milliseconds interval, const ArrivalWait& arrival);

// Given each configuration read from the controller with status 0 (START,
// READ, a write's read-back) and the identity number of the NAME it claimed
// on this link, if it did; for a program that keeps what controllers held.
using ReadKeeper = std::function<void(const MsgConfig& record, std::optional<std::uint32_t> identity_number)>;

// Why the session holds no access point (any longer).
enum class SessionEnd {
    NEVER_OPENED,
    CLOSED,     // the user ended the connection
    LINK_LOST,  // a send or a fetch failed, or the adapter went away
};

// How a write ended, once its status was judged and, on STATUS_OK, the
// configuration read back.
enum class WriteOutcome {
    NO_STATUS,
    DEVICE_BUSY,
    INVALID_SETTINGS,
    UNKNOWN_STATUS,
    // The controller took the write (status 0); the read-back could not be
    // made: no answer to it, the user's STOP, or the link lost.
    NO_READBACK,
    CLOSED_BEFORE_READBACK,
    LOST_BEFORE_READBACK,
    // The read-back came with another status than STATUS_OK.
    READBACK_BUSY,
    READBACK_REFUSED,
    MISMATCH,
    VERIFIED,
};

class DeviceSession {
public:
    static constexpr std::uint8_t FAN_CONTROLLER_ADDRESS = 128;
    static constexpr double RESPONSE_TIMEOUT_S = 2.0;
    static constexpr std::chrono::milliseconds POLL_INTERVAL{50};

    // Records go to logger. on_link_lost runs on the caller's thread when a
    // send or a fetch fails or the adapter went away; it says so (the
    // session does not, so that the line comes once) and is expected to end
    // the session (release(SessionEnd::LINK_LOST)) and stop the access point.
    // Without it the session logs "CAN device disconnected" and lets go of
    // the access point itself. The session must not be used from inside the
    // callback.
    DeviceSession(std::shared_ptr<spdlog::logger> logger, std::function<void()> on_link_lost,
                  PollPause pause = arrival_pause);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Takes the access point to use; it must have claimed its address.
    void open(std::shared_ptr<TestPointCan> access_point);
    // Hands the access point back (null when there is none) and remembers
    // why. The caller stops it; nothing here uses it any more.
    [[nodiscard]] std::shared_ptr<TestPointCan> release(SessionEnd end);
    [[nodiscard]] bool is_open() const noexcept { return _access_point != nullptr; }
    [[nodiscard]] SessionEnd end() const noexcept { return _end; }
    // The longest wait for each answer instead of RESPONSE_TIMEOUT_S, for a
    // program whose user chooses it; the window keeps the default.
    void set_response_timeout(std::chrono::duration<double> timeout) noexcept { _response_timeout = timeout; }
    // The controller's address instead of FAN_CONTROLLER_ADDRESS, for a
    // program whose user names another; the window keeps the default. A
    // write still goes to all nodes, as the settings message does; only this
    // address's answer and read-back count.
    void set_controller_address(std::uint8_t address) noexcept { _controller_address = address; }
    [[nodiscard]] std::uint8_t controller_address() const noexcept { return _controller_address; }
    // Every configuration read from now on also goes to keeper; a keeper that
    // throws costs only the keeping, never the exchange.
    void keep_reads_with(ReadKeeper keeper) { _keeper = std::move(keeper); }

    // The controller's configuration: none without an access point, without
    // an answer within RESPONSE_TIMEOUT_S, for an undecodable answer, or when
    // the link failed.
    std::optional<MsgConfig> read_config_data();
    // Sends the record; the controller's status byte, or none as above.
    std::optional<std::uint8_t> write_config(const MsgConfig& record);

    // The log lines of READ for the answer (or its absence): whether the
    // record is there to be shown, whatever its status.
    bool report_read(const std::optional<MsgConfig>& record);
    // The log lines of WRITE for the status (or its absence); on STATUS_OK
    // the configuration is read back and compared with written.
    WriteOutcome finish_write(const std::optional<std::uint8_t>& status, const MsgConfig& written);
    // The record the last finish_write read back, whatever its verdict; none
    // when it read nothing back. What the controller holds now.
    [[nodiscard]] const std::optional<MsgConfig>& read_back() const noexcept { return _read_back; }
    // After the failure line of an exchange that the controller gave no
    // usable answer (none, a NACK, an unreadable one): one INFO line naming
    // who was heard on the bus and what the controller did
    // (heard_nodes_report.hpp). Says nothing after an answer or a lost link.
    // report_read and finish_write call it themselves.
    void report_heard_nodes();
    // The NAME the controller claimed on this link; none before it claimed
    // one, or without an access point.
    [[nodiscard]] std::optional<j1939::Name> controller_name() const;
    // One INFO line naming the controller by that NAME.
    void report_controller_name();

private:
    // Given the messages that arrived since the last look.
    using AnswerFinder = std::function<bool(const std::vector<RxCanMessage>&)>;
    bool _wait_for_answer(const AnswerFinder& answered);
    std::optional<MsgConfig> _decode_answer(const std::vector<std::uint8_t>& payload);
    WriteOutcome _verify_write(const MsgConfig& written);
    WriteOutcome _judge_read_back(const MsgConfig& written, const MsgConfig& read_back);
    WriteOutcome _unverified(WriteOutcome outcome, const char* reason);
    void _explain_silence();
    void _link_lost();
    void _keep(const MsgConfig& record);

    std::shared_ptr<spdlog::logger> _logger;
    std::function<void()> _on_link_lost;
    PollPause _pause;
    std::shared_ptr<TestPointCan> _access_point;
    SessionEnd _end = SessionEnd::NEVER_OPENED;
    std::chrono::duration<double> _response_timeout{RESPONSE_TIMEOUT_S};
    std::uint8_t _controller_address = FAN_CONTROLLER_ADDRESS;
    std::uint64_t _refusals_told = 0;
    // What the controller sent when the last exchange got no usable answer;
    // none after an answer or a lost link.
    std::optional<ControllerReply> _unanswered;
    std::optional<MsgConfig> _read_back;
    bool _address_loss_told = false;
    ReadKeeper _keeper;
};

}  // namespace halvex::protocol
