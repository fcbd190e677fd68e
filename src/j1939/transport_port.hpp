// What the transport-protocol sessions need from the node that hosts them.
#pragma once

#include "j1939/can_id.hpp"
#include "j1939/message.hpp"
#include "j1939/transport_frames.hpp"

namespace halvex::j1939 {

class TransportPort {
public:
    virtual ~TransportPort() = default;
    // Puts one 8-byte frame on the bus; throws the bus's error.
    virtual void send_frame(const CanId& id, const FrameData& data) = 0;
    // A reassembled message, addressed to one of our addresses or to all nodes.
    virtual void deliver(Message message) = 0;
};

// Identifier of a TP.CM or TP.DT frame from source to destination.
[[nodiscard]] CanId transport_id(std::uint32_t transport_pgn, std::uint8_t source, std::uint8_t destination);

}  // namespace halvex::j1939
