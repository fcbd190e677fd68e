// The one line the user reads when the controller gave no usable answer: who
// was heard on the bus instead, or that nothing was, and what the controller
// itself did, so that a controller at another address, another node in the
// controller's place, a damaged transfer and an adapter on the wrong (or an
// unpowered) bus read differently. Only what this link saw is said: a NAME is
// printed as its fields, never judged against a maker's NAME that the tool
// cannot know.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/access_point/heard_nodes.hpp"

namespace halvex::protocol {

// What the controller sent in answer to the exchange that failed, as the
// exchange saw it.
enum class ControllerReply {
    NONE,        // nothing that answered
    NACK,        // a negative acknowledgement
    UNREADABLE,  // a settings message that could not be decoded
};

// Beyond this many nodes the line names how many more there were.
inline constexpr std::size_t MAX_NODES_NAMED = 12;

// "NAME manufacturer 677 function 140 identity 62629".
[[nodiscard]] std::string name_fields(const j1939::Name& name);

// "Heard on the bus: 0 (engine, 212 frames), 128 (NAME manufacturer 677
// function 140 identity 62629, 12 frames); 128 was heard but did not answer",
// or "Nothing heard on the bus: ...". The end says what the controller did:
// "answered with a NACK", "answered, but the answer could not be read", "sent
// an incomplete transfer (2 of 5 packets)", "was heard but did not answer",
// or "nothing from 128". "claimed by another NAME" only when two different
// NAMEs claimed the controller's address on this link. The host's own
// address is left out unless another NAME claimed it.
[[nodiscard]] std::string describe_heard_nodes(const std::vector<HeardNode>& nodes, std::uint8_t controller_address,
                                               std::uint8_t host_address, const j1939::Name& host_name,
                                               ControllerReply reply = ControllerReply::NONE);

// The NAME the node at address claimed on this link; none when it claimed none.
[[nodiscard]] std::optional<j1939::Name> claimed_name(const std::vector<HeardNode>& nodes, std::uint8_t address);

// "Controller 128: NAME manufacturer 677 function 140 identity 62629", or
// "Controller 128 claimed no NAME on this link".
[[nodiscard]] std::string controller_name_line(const std::vector<HeardNode>& nodes, std::uint8_t controller_address);

}  // namespace halvex::protocol
