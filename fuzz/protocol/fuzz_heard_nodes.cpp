// Feeds arbitrary frames to the table of nodes heard and asks it for the line
// the user reads. It must never crash; a transfer's count of packets received
// never exceeds what its announcement promised, and the line always ends by
// saying what the controller did.
//
// Input: records of a source byte, a group selector byte (% 4: Address
// Claimed, TP.CM, TP.DT, another group), a length byte (% 9) and the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "j1939/can_id.hpp"
#include "j1939/message.hpp"
#include "protocol/access_point/heard_nodes.hpp"
#include "protocol/access_point/heard_nodes_report.hpp"

namespace {

using namespace halvex;

constexpr std::uint32_t GROUPS[] = {j1939::PGN_ADDRESS_CLAIMED, j1939::PGN_TP_CM, j1939::PGN_TP_DT, 0xFEF1};
constexpr std::uint8_t CONTROLLER = 128;
constexpr std::uint8_t HOST = 176;

bool ends_with_what_it_did(const std::string& line) {
    for (const char* end : {"answered with a NACK", "answered, but the answer could not be read", " packets)",
                            "was heard but did not answer", "nothing from 128", "the bus powered?"}) {
        if (line.ends_with(end)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    protocol::HeardNodes table;
    std::size_t at = 0;
    while (at + 3 <= input.size()) {
        const std::uint8_t source = input[at];
        const std::uint32_t pgn = GROUPS[input[at + 1] % 4];
        const std::size_t length = std::min<std::size_t>(input[at + 2] % 9, input.size() - at - 3);
        at += 3;
        table.on_frame(j1939::CanId::for_pgn(pgn, 6, source, j1939::GLOBAL_ADDRESS), input.subspan(at, length), 0.0);
        at += length;
    }
    const std::vector<protocol::HeardNode> nodes = table.nodes();
    for (const protocol::HeardNode& node : nodes) {
        if (node.transfer && node.transfer->received > node.transfer->packets) {
            std::abort();
        }
    }
    const j1939::Name host_name{.manufacturer_code = 1491};
    for (const auto reply :
         {protocol::ControllerReply::NONE, protocol::ControllerReply::NACK, protocol::ControllerReply::UNREADABLE}) {
        if (!ends_with_what_it_did(protocol::describe_heard_nodes(nodes, CONTROLLER, HOST, host_name, reply))) {
            std::abort();
        }
    }
    (void)protocol::controller_name_line(nodes, CONTROLLER);
    return 0;
}
