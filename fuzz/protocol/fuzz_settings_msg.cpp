// Decodes arbitrary payloads. Properties checked on every input:
// - a rejected payload raises only the protocol's error kinds and keeps the
//   record that was there before;
// - an accepted payload re-encodes to 32 bytes that decode to the same record,
//   and those bytes agree with the input wherever the input carried a field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/errors.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace {

using halvex::protocol::CanSettingsMsg;
using halvex::protocol::MsgConfig;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const MsgConfig& sentinel_config() {
    using namespace halvex::protocol;
    static const MsgConfig sentinel{.config_status = MsgConfigStatus::STATUS_EINVAL,
                                    .control_motor_type = ControlMotorType::DC,
                                    .control_input = ControlInput::PWM,
                                    .control_temp_preset = ControlTemperaturePreset::TEMP_160_210,
                                    .control_fuse_setting = ControlFuseSetting::AMPS_50_6,
                                    .control_bldc_1_setting = ControlBldcSetting::ON_POLARITY_INVERTED,
                                    .control_bldc_2_setting = ControlBldcSetting::OFF,
                                    .control_relay_setting = ControlRelaySetting::DRIVE_NEGATIVE,
                                    .control_pwm_in_polarity = ControlPwmInPolarity::INVERTED,
                                    .control_analog_in_characteristic = ControlAnalogInCharacteristic({{1, 2}})};
    return sentinel;
}

void check_round_trip(const std::vector<std::uint8_t>& input, const MsgConfig& decoded) {
    CanSettingsMsg encoder(decoded);
    encoder.serialize();
    require(encoder.data.size() == CanSettingsMsg::DATA_LENGTH);
    // Bytes 0-2 are not checked on decoding and bytes 3-31 carry the record,
    // so every input byte from 3 on that exists must come back unchanged.
    for (std::size_t i = CanSettingsMsg::STATUS_OFFSET; i < CanSettingsMsg::DATA_LENGTH && i < input.size(); ++i) {
        require(encoder.data[i] == input[i]);
    }
    CanSettingsMsg decoder(encoder.data);
    decoder.parse();
    require(decoder.config == decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> input(bytes, bytes + size);
    CanSettingsMsg msg(sentinel_config(), input);
    try {
        msg.parse();
    } catch (const halvex::InvalidValueError&) {
        require(msg.config == sentinel_config());
        return 0;
    } catch (const halvex::OutOfRangeError&) {
        require(size < 12);
        require(msg.config == sentinel_config());
        return 0;
    }
    require(size >= 12);
    require(msg.data == input);
    check_round_trip(input, *msg.config);
    return 0;
}
