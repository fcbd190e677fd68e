// The one line the user reads when the controller gave no answer: who was
// heard on the bus instead, or that nothing was, so that a controller at
// another address, another node in the controller's place and an adapter on
// the wrong (or an unpowered) bus read differently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/heard_nodes.hpp"

namespace halvex::protocol {

// What a fan controller's NAME looks like: its maker and its function.
struct ControllerIdentity {
    std::uint16_t manufacturer_code = 1491;
    std::uint8_t function = 140;
};

// Beyond this many nodes the line names how many more there were.
inline constexpr std::size_t MAX_NODES_NAMED = 12;

// "Heard on the bus: 0 (engine, 212 frames), 129 (NAME manufacturer 677
// function 140, 12 frames); nothing from 128", or "Nothing heard on the bus:
// ...". The host's own address is left out unless another NAME claimed it.
[[nodiscard]] std::string describe_heard_nodes(const std::vector<HeardNode>& nodes, std::uint8_t controller_address,
                                               std::uint8_t host_address, const j1939::Name& host_name,
                                               const ControllerIdentity& controller = {});

}  // namespace halvex::protocol
