// The table of nodes heard on the bus, fed with any frames (a 29-bit
// identifier, a length of 0 to 8, the data), and the line it makes when the
// controller is silent. The table stays within its bounds and counts every
// frame once; the line is one line, whatever the NAMEs and groups were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/heard_nodes.hpp"
#include "protocol/heard_nodes_report.hpp"
#include "support/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex;
    fuzz::FuzzInput input(data, size);
    protocol::HeardNodes table;
    std::uint64_t fed = 0;
    double timestamp = 0.0;
    while (!input.done()) {
        const auto id = j1939::CanId::decode(input.u32() & 0x1FFFFFFFU);
        const auto payload = input.bytes(input.byte() % 9U);
        timestamp += input.byte() / 16.0;
        table.on_frame(id, payload, timestamp);
        ++fed;
    }
    std::uint64_t counted = 0;
    int previous = -1;
    const auto nodes = table.nodes();
    for (const protocol::HeardNode& node : nodes) {
        fuzz::require(node.address > previous);
        previous = node.address;
        fuzz::require(node.pgns.size() <= protocol::HeardNodes::MAX_PGNS_PER_NODE);
        fuzz::require(node.frames > 0);
        counted += node.frames;
    }
    fuzz::require(counted <= fed);
    const std::string line = protocol::describe_heard_nodes(nodes, 128, 176, j1939::Name{});
    fuzz::require(line.find('\n') == std::string::npos);
    return 0;
}
