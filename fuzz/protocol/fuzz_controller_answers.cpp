// Messages as the bus delivers them to the host (a 29-bit identifier, a
// payload of up to 255 bytes as a transport reassembles it), judged the way
// an exchange with the controller judges them: whether the controller sent
// the settings, whether it refused a Request, the status a write's answer
// carries, and the record the answer decodes to. Nothing crashes, and a
// payload is refused only with the protocol's own error kinds.
#include <cstddef>
#include <cstdint>

#include "core/errors.hpp"
#include "j1939/can_id.hpp"
#include "protocol/access_point/rx_message_buffer.hpp"
#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/session/controller_answers.hpp"
#include "support/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex;
    using protocol::CanSettingsMsg;
    fuzz::FuzzInput input(data, size);
    while (!input.done()) {
        const auto id = j1939::CanId::decode(input.u32() & 0x1FFFFFFFU);
        protocol::RxCanMessage message;
        message.pgn = id.pgn();
        message.source = id.source;
        message.data = input.bytes(input.byte());
        (void)protocol::refuses_settings_request(message, 128, 176);
        if (!protocol::is_settings_message_from(message, 128)) {
            continue;
        }
        const auto status = CanSettingsMsg::status_of(message.data);
        fuzz::require(status.has_value() == (message.data.size() >= CanSettingsMsg::HEADER_SIZE));
        try {
            CanSettingsMsg answer(message.data);
            answer.parse();
            fuzz::require(answer.config.has_value());
            fuzz::require(answer.config->control_analog_in_characteristic.points.size() ==
                          CanSettingsMsg::ANALOG_IN_POINTS);
        } catch (const InvalidValueError&) {
        } catch (const OutOfRangeError&) {
        }
    }
    return 0;
}
