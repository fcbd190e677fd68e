// The nodes the host has heard since its link opened: who sent, under which
// NAME it claimed, which groups, how many frames, when last. When the
// controller does not answer, this tells apart a controller at another
// address, a bus with other traffic but no controller, and an adapter on no
// bus at all. Fed on the reception thread; read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "j1939/can_id.hpp"
#include "j1939/name.hpp"

namespace halvex::protocol {

// The last multi-packet transfer a node announced (BAM or RTS), as far as its
// data packets came: whole and in order from the first. A repeated packet
// counts once; one out of sequence or short of its part ends the count, as it
// ends the receiver's reassembly.
struct HeardTransfer {
    std::uint32_t pgn = 0;
    std::uint16_t size = 0;
    std::uint8_t packets = 0;   // announced
    std::uint8_t received = 0;  // whole, in order
    bool broken = false;
    [[nodiscard]] bool complete() const noexcept { return !broken && received >= packets; }
};

struct HeardNode {
    std::uint8_t address = 0;
    std::optional<j1939::Name> name;  // from the node's last Address Claimed
    // Two different NAMEs claimed this address on this link.
    bool claimed_by_several_names = false;
    std::optional<HeardTransfer> transfer;
    std::set<std::uint32_t> pgns;  // the groups of its frames, and those its transports announced
    std::uint64_t frames = 0;
    double last_seen = 0.0;  // the last frame's timestamp, wall-clock seconds
};

class HeardNodes {
public:
    // A node on a busy bus may send many groups; beyond this many, more are not kept.
    static constexpr std::size_t MAX_PGNS_PER_NODE = 64;

    void clear();
    void on_frame(const j1939::CanId& id, std::span<const std::uint8_t> data, double timestamp);
    // By address.
    [[nodiscard]] std::vector<HeardNode> nodes() const;

private:
    mutable std::mutex _lock;
    std::map<std::uint8_t, HeardNode> _nodes;
};

}  // namespace halvex::protocol
