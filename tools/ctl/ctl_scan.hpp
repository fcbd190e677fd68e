// halvexctl scan: who is on the bus. The host claims 176, which asks every
// node for its Address Claimed, listens for a while and prints one line per
// node heard (address, decoded NAME, groups, frames).
#pragma once

#include <string>
#include <vector>

#include "ctl_json.hpp"
#include "protocol/access_point/heard_nodes.hpp"

namespace halvex::ctl {

inline constexpr double DEFAULT_SCAN_SECONDS = 1.5;

// "128  NAME manufacturer 1491, function 140, identity 127, ECU instance 0;
// PGNs 60928, 130817; 12 frames", by address.
[[nodiscard]] std::vector<std::string> scan_lines(const std::vector<protocol::HeardNode>& nodes);
// [{"address": 128, "name": {...} or null, "pgns": [...], "frames": 12}, ...]
[[nodiscard]] std::string scan_json(const std::vector<protocol::HeardNode>& nodes);

// The nodes other than the host itself.
[[nodiscard]] std::vector<protocol::HeardNode> other_nodes(const std::vector<protocol::HeardNode>& nodes);

}  // namespace halvex::ctl
