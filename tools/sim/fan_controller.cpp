/*
 * Simulates a fan controller that serves its settings record on the bus and takes writes to it,
 * with one chosen fault bending the behaviour. join creates the BusNode whose messages reach
 * on_message, which passes them to on_request or on_write. take_write decides a write's outcome
 * without touching the object, and on_write then stores and sends it. The stored record is shared
 * under _lock, while _written remembers that a write has arrived and switches on the faults that
 * concern the read-back.
 */
#include "fan_controller.hpp"

#include <algorithm>
#include <exception>

#include "j1939/wire.hpp"
#include "protocol/record/control_enums.hpp"
#include "protocol/record/enum_traits.hpp"
#include "protocol/record/settings_table.hpp"

namespace halvex::sim {

namespace {

namespace p = halvex::protocol;

constexpr std::uint8_t PRIORITY = 6;
constexpr std::size_t STATUS_BYTE = p::CanSettingsMsg::STATUS_OFFSET;
constexpr std::uint8_t STATUS_OK = p::value_of(p::MsgConfigStatus::STATUS_OK);
constexpr std::uint8_t STATUS_EINVAL = p::value_of(p::MsgConfigStatus::STATUS_EINVAL);
constexpr std::uint8_t STATUS_BUSY = p::value_of(p::MsgConfigStatus::STATUS_BUSY);
constexpr std::uint8_t STATUS_UNKNOWN = 7;
constexpr std::uint8_t UNKNOWN_MOTOR_TYPE = 7;
constexpr std::size_t SHORT_ANSWER_LENGTH = STATUS_BYTE;  // the tag and the group, no status

constexpr j1939::Name CONTROLLER_NAME{.industry_group = 5,
                                      .vehicle_system_instance = 1,
                                      .vehicle_system = 1,
                                      .function = 0x8C,
                                      .manufacturer_code = 1491,
                                      .identity_number = 0x1F00D};

// Relies on from_value throwing for a byte that matches no member of E, and turns that into a
// plain false.
template <p::WireEnum E>
bool holds_value(std::uint8_t byte) {
    try {
        (void)p::from_value<E>(byte);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The setting's byte set to its next member, the last one's next being the first.
void step_member(SettingsRecord& record, const p::SettingRow& setting) {
    std::uint8_t& byte = record[setting.payload_offset];
    const p::SettingMember* held = setting.member_valued(byte);
    // A byte that matches no member is treated like the last one, which also keeps held + 1 from
    // being formed on null or past the end. With members valued 0, 1 and 2, a 1 becomes 2, while 2
    // and 9 both become 0.
    const bool last = held == nullptr || held == &setting.members.back();
    byte = last ? setting.members.front().value : (held + 1)->value;
}

// The caller must have checked that the message holds REQUEST_BYTES, as on_message does. The
// lowest byte comes first: 00 EE 00 gives 0x00EE00, which is 60928.
std::uint32_t requested_pgn(const j1939::Message& message) {
    return static_cast<std::uint32_t>(j1939::read_little_endian(std::span(message.data).first(j1939::REQUEST_BYTES)));
}

}  // namespace

SettingsRecord encoded(const p::MsgConfig& record) {
    p::CanSettingsMsg message(record);
    message.serialize();
    SettingsRecord bytes{};
    // The smaller of the two sizes bounds the copy; bytes the message does not fill stay zero.
    std::copy_n(message.data.begin(), std::min(message.data.size(), bytes.size()), bytes.begin());
    return bytes;
}

p::MsgConfig decoded(const SettingsRecord& settings) {
    p::CanSettingsMsg message(std::vector<std::uint8_t>(settings.begin(), settings.end()));
    message.parse();
    return *message.config;
}

SettingsRecord default_settings() {
    return encoded({.config_status = p::MsgConfigStatus::STATUS_OK,
                    .control_motor_type = p::ControlMotorType::BLDC,
                    .control_input = p::ControlInput::ANALOG_CHANNEL,
                    .control_temp_preset = p::ControlTemperaturePreset::TEMP_120_170,
                    .control_fuse_setting = p::ControlFuseSetting::AMPS_20_4,
                    .control_bldc_1_setting = p::ControlBldcSetting::ON_POLARITY_NORMAL,
                    .control_bldc_2_setting = p::ControlBldcSetting::OFF,
                    .control_relay_setting = p::ControlRelaySetting::DRIVE_POSITIVE,
                    .control_pwm_in_polarity = p::ControlPwmInPolarity::NORMAL,
                    .control_analog_in_characteristic = p::ControlAnalogInCharacteristic()});
}

bool settings_are_valid(std::span<const std::uint8_t> payload) {
    // Comes first because the lookups below index into the payload. A longer payload passes, and
    // its extra bytes are ignored.
    if (payload.size() < SETTINGS_LENGTH) {
        return false;
    }
    const auto& table = p::settings_table();
    // The status byte has to be a known value even in a write, although stored_as_written then
    // replaces it.
    return holds_value<p::MsgConfigStatus>(payload[STATUS_BYTE]) &&
           std::all_of(table.begin(), table.end(), [payload](const p::SettingRow& setting) {
               return setting.member_valued(payload[setting.payload_offset]) != nullptr;
           });
}

FanController::FanController(AnswerTransport transport, Fault fault, std::function<void()> on_unplug_cue,
                             std::uint8_t address, SettingsRecord stored)
    : _transport(transport),
      _fault(fault),
      _address(address),
      _on_unplug_cue(std::move(on_unplug_cue)),
      _stored(stored) {}

// The subscriber registered in join captures this, so the node leaves the bus before any member is
// destroyed.
FanController::~FanController() { leave(); }

void FanController::join(const std::string& bus_channel) {
    // The assignment below builds the new node before it destroys the old one, so without this
    // both would be on the bus with the same address.
    leave();
    j1939::Name name = CONTROLLER_NAME;
    // At FAN_CONTROLLER_ADDRESS the offset is zero; one address higher gives identity 0x1F00E.
    name.identity_number += _address - FAN_CONTROLLER_ADDRESS;  // every controller has a NAME of its own
    _node = std::make_unique<BusNode>(bus_channel, name, _address,
                                      [this](const j1939::Message& message) { on_message(message); });
    // The stack refuses Requests for any other group on our behalf; a
    // controller that does not serve the settings has them refused as well.
    if (_fault != Fault::NACK) {
        _node->application().provide(SETTINGS_PGN);
    }
}

// Does nothing before the first join. The node object is kept, so _node stays set after leaving.
void FanController::leave() {
    if (_node) {
        _node->leave();
    }
}

bool FanController::holds_address() const { return _node && _node->holds_address(); }

// Returns a copy, so callers can alter or send it without holding the lock.
SettingsRecord FanController::stored_settings() const {
    std::scoped_lock lock(_lock);
    return _stored;
}

// Takes the record unchecked and leaves _written alone, unlike a write from the bus.
void FanController::store_settings(const SettingsRecord& record) {
    std::scoped_lock lock(_lock);
    _stored = record;
}

void FanController::on_message(const j1939::Message& message) {
    if (_fault == Fault::SILENT || _fault == Fault::NACK) {
        return;
    }
    // A record that another controller broadcasts is its answer, not a write.
    if (message.source == FAN_CONTROLLER_ADDRESS || message.source == SECOND_CONTROLLER_ADDRESS) {
        return;
    }
    // A Request that is too short matches neither branch and is dropped without an answer.
    if (message.pgn == j1939::PGN_REQUEST && message.data.size() >= j1939::REQUEST_BYTES) {
        on_request(message);
    } else if (message.pgn == SETTINGS_PGN) {
        on_write(message);
    }
}

void FanController::on_request(const j1939::Message& message) {
    const std::uint32_t pgn = requested_pgn(message);
    if (pgn != SETTINGS_PGN) {
        return;
    }
    // Reads before the first write are answered normally, so the host gets as far as its read-back
    // before the silence starts.
    if (_fault == Fault::NO_READBACK && _written) {
        return;
    }
    if (_fault == Fault::UNPLUG_BEFORE_READBACK && _written) {
        if (_on_unplug_cue) {
            _on_unplug_cue();
        }
        return;
    }
    answer_read(message.source);
    // The answer is sent before the cue. exchange returns the previous value, so only the first
    // settings Request triggers it.
    if (_fault == Fault::UNPLUG_AFTER_REQUEST && !_requested.exchange(true) && _on_unplug_cue) {
        _on_unplug_cue();
    }
}

void FanController::answer_read(std::uint8_t requester) {
    // A local copy: the faults below change what is sent, not what is stored.
    SettingsRecord answer = stored_settings();
    switch (_fault) {
        case Fault::BUSY:
            answer[STATUS_BYTE] = STATUS_BUSY;
            break;
        case Fault::READ_EINVAL:
            answer[STATUS_BYTE] = STATUS_EINVAL;
            break;
        case Fault::READBACK_BUSY:
            if (_written) {
                answer[STATUS_BYTE] = STATUS_BUSY;
            }
            break;
        case Fault::BAD_MOTOR:
            answer[p::setting_of<&p::MsgConfig::control_motor_type>().payload_offset] = UNKNOWN_MOTOR_TYPE;
            break;
        case Fault::SHORT_ANSWER:
            send_settings(std::span(answer).first(SHORT_ANSWER_LENGTH), requester, _transport);
            return;
        default:
            break;
    }
    send_settings(answer, requester, _transport);
}

namespace {

// The payload must hold at least SETTINGS_LENGTH bytes, which take_write has checked by then. For
// the mismatch faults one setting is moved to its next member, so the controller ends up holding
// something other than what was written.
SettingsRecord stored_as_written(std::span<const std::uint8_t> payload, Fault fault) {
    SettingsRecord stored{};
    std::copy_n(payload.begin(), SETTINGS_LENGTH, stored.begin());
    stored[STATUS_BYTE] = STATUS_OK;
    if (fault == Fault::FUSE_MISMATCH) {
        step_member(stored, p::setting_of<&p::MsgConfig::control_fuse_setting>());
    } else if (fault == Fault::RELAY_MISMATCH) {
        step_member(stored, p::setting_of<&p::MsgConfig::control_relay_setting>());
    }
    return stored;
}

// The stored record with another status: the write was not taken.
SettingsRecord refused(const SettingsRecord& stored, std::uint8_t status) {
    SettingsRecord answer = stored;
    answer[STATUS_BYTE] = status;
    return answer;
}

}  // namespace

// nullopt means the record was not meant for this controller and nothing changes. An outcome
// without an answer means the write was received but stays unanswered.
std::optional<WriteOutcome> take_write(const SettingsRecord& stored, std::span<const std::uint8_t> payload,
                                       Fault fault) {
    // A payload too short to carry the tag and group skips this test and, unless the fault decides
    // first, is refused by the length check in settings_are_valid.
    if (payload.size() >= STATUS_BYTE && !p::CanSettingsMsg::is_fan_controller_group(payload)) {
        return std::nullopt;  // another definer's or another group's record
    }
    switch (fault) {
        case Fault::WRITE_UNANSWERED:
            return WriteOutcome{.answer = std::nullopt, .stored = stored};
        case Fault::WRITE_EINVAL:
            return WriteOutcome{.answer = refused(stored, STATUS_EINVAL), .stored = stored};
        default:
            break;
    }
    // Stands before the next two faults, so an invalid record gets STATUS_EINVAL even under
    // WRITE_BUSY or WRITE_STATUS_7.
    if (!settings_are_valid(payload)) {
        return WriteOutcome{.answer = refused(stored, STATUS_EINVAL), .stored = stored};
    }
    if (fault == Fault::WRITE_STATUS_7) {
        return WriteOutcome{.answer = refused(stored, STATUS_UNKNOWN), .stored = stored};
    }
    if (fault == Fault::WRITE_BUSY) {
        return WriteOutcome{.answer = refused(stored, STATUS_BUSY), .stored = stored};
    }
    const SettingsRecord taken = stored_as_written(payload, fault);
    // The answer and the stored record are the same, so a later read also shows a setting changed
    // by a mismatch fault.
    return WriteOutcome{.answer = taken, .stored = taken};
}

void FanController::on_write(const j1939::Message& message) {
    std::optional<WriteOutcome> outcome;
    {
        // Held from reading _stored to replacing it, so that a store_settings call in between is
        // not overwritten; released before anything is sent.
        std::scoped_lock lock(_lock);
        outcome = take_write(_stored, message.data, _fault);
        if (!outcome) {
            return;
        }
        _stored = outcome->stored;
    }
    // Set for refused and unanswered writes too, but not for records meant for others, which
    // returned above.
    _written = true;
    if (outcome->answer) {
        // Answers to writes are broadcast whatever _transport says; that choice applies to reads.
        send_settings(*outcome->answer, message.source, AnswerTransport::BAM);
    }
}

void FanController::broadcast_settings() {
    // leave keeps the node object, so a non-null _node does not show that the address is still
    // held.
    if (_node && _node->holds_address()) {
        send_settings(stored_settings(), j1939::GLOBAL_ADDRESS, AnswerTransport::BAM);
    }
}

void FanController::send_settings(std::span<const std::uint8_t> payload, std::uint8_t requester,
                                  AnswerTransport transport) {
    // Only a real node address can be sent to directly. With RTS_CTS, requester 176 is addressed
    // itself, while 254 and 255 fall back to the global address.
    const bool directed = transport == AnswerTransport::RTS_CTS && requester < j1939::NULL_ADDRESS;
    _node->application().send(SETTINGS_PGN, directed ? requester : j1939::GLOBAL_ADDRESS, PRIORITY, payload);
}

}  // namespace halvex::sim
