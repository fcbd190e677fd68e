/*
 * Renders a list of heard nodes as text lines for people or as JSON for programs. other_nodes
 * takes the host's own entry out; scan_lines and scan_json do no filtering, so a caller that wants
 * the host left out calls other_nodes first. The results keep the order of the list passed in, and
 * no state is held between calls.
 */
#include "ctl_scan.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::ctl {
namespace {

std::string name_text(const protocol::HeardNode& node) {
    if (!node.name) {
        return "no NAME claimed";
    }
    const j1939::Name& name = *node.name;
    return fmt::format("NAME manufacturer {}, function {}, identity {}, ECU instance {}", name.manufacturer_code,
                       name.function, name.identity_number, name.ecu_instance);
}

std::string name_json(const protocol::HeardNode& node) {
    if (!node.name) {
        // A bare null rather than quoted text, because scan_json passes this on as a finished JSON
        // value.
        return "null";
    }
    const j1939::Name& name = *node.name;
    return JsonObject()
        .add_number("manufacturer_code", name.manufacturer_code)
        .add_number("function", name.function)
        .add_number("identity_number", name.identity_number)
        .add_number("ecu_instance", name.ecu_instance)
        .add_number("industry_group", name.industry_group)
        .text();
}

}  // namespace

std::vector<protocol::HeardNode> other_nodes(const std::vector<protocol::HeardNode>& nodes) {
    std::vector<protocol::HeardNode> others;
    for (const protocol::HeardNode& node : nodes) {
        // The address alone does not identify the host: a node there with a different NAME is a
        // rival for the address and stays in the list. An entry there without a NAME counts as the
        // host.
        const bool host = node.address == protocol::PREFERABLE_ADDRESS &&
                          (!node.name || *node.name == protocol::TestPointCan::host_name());
        if (!host) {
            others.push_back(node);
        }
    }
    return others;
}

std::vector<std::string> scan_lines(const std::vector<protocol::HeardNode>& nodes) {
    std::vector<std::string> lines;
    lines.reserve(nodes.size());
    for (const protocol::HeardNode& node : nodes) {
        // The address is right-aligned to three columns, so 8 and 128 line up; one frame gives "1
        // frame", zero gives "0 frames".
        lines.push_back(fmt::format("{:3}  {}; PGNs {}; {} frame{}", node.address, name_text(node),
                                    fmt::join(node.pgns, ", "), node.frames, node.frames == 1 ? "" : "s"));
    }
    return lines;
}

std::string scan_json(const std::vector<protocol::HeardNode>& nodes) {
    std::vector<std::string> items;
    items.reserve(nodes.size());
    for (const protocol::HeardNode& node : nodes) {
        std::vector<std::string> pgns;
        pgns.reserve(node.pgns.size());
        for (const std::uint32_t pgn : node.pgns) {
            pgns.push_back(std::to_string(pgn));
        }
        items.push_back(JsonObject()
                            .add_number("address", node.address)
                            .add("name", name_json(node))
                            .add("pgns", json_array(pgns))
                            .add_number("frames", static_cast<long long>(node.frames))
                            .text());
    }
    return json_array(items);
}

}  // namespace halvex::ctl
