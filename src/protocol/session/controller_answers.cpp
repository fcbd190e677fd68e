/*
 * Sorts received messages by source address and parameter group, so that the session's read and
 * write waits can tell an answer or a refusal from other bus traffic.
 */
#include "protocol/session/controller_answers.hpp"

#include "j1939/acknowledgement.hpp"
#include "j1939/message.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::protocol {
namespace {

constexpr std::uint8_t ANY_REQUESTER = 0xFF;

}  // namespace

bool is_settings_message_from(const RxCanMessage& message, std::uint8_t controller) {
    return message.source == controller && message.pgn == CanSettingsMsg::PGN;
}

bool refuses_settings_request(const RxCanMessage& message, std::uint8_t controller, std::uint8_t requester) {
    if (message.source != controller || message.pgn != j1939::PGN_ACKNOWLEDGEMENT) {
        return false;
    }
    // The result is tested before its fields are read, and the group must match too: a NACK for
    // another group must not end this wait.
    const auto acknowledgement = j1939::read_acknowledgement(message.data);
    return acknowledgement &&
           acknowledgement->control == static_cast<std::uint8_t>(j1939::AcknowledgementControl::NEGATIVE) &&
           acknowledgement->pgn == CanSettingsMsg::PGN &&
           (acknowledgement->requester == requester || acknowledgement->requester == ANY_REQUESTER);
}

}  // namespace halvex::protocol
