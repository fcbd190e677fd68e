/*
 * Turns the list of heard nodes into one line of text. The host's own entry is dropped first, the
 * rest are ordered by frame count, and each is described by its address, what its NAME tells and
 * its frames. The line closes with whether the controller's address was among them.
 */
#include "protocol/heard_nodes_report.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace halvex::protocol {
namespace {

// Functions 0-127 mean the same in every industry group (J1939-81).
constexpr std::uint8_t FUNCTION_ENGINE = 0;
constexpr std::uint8_t FUNCTION_TRANSMISSION = 3;

bool is_controller_name(const j1939::Name& name, const ControllerIdentity& controller) {
    return name.manufacturer_code == controller.manufacturer_code && name.function == controller.function;
}

std::string name_fields(const j1939::Name& name) {
    return fmt::format("manufacturer {} function {}", name.manufacturer_code, name.function);
}

// What the NAME says of the node, with a separator, or nothing.
std::string what_it_is(const HeardNode& node, std::uint8_t controller_address, const ControllerIdentity& controller) {
    if (!node.name) {
        // A node that fails to claim an address sends from the null address, so even without a
        // NAME that much can be said.
        return node.address == j1939::NULL_ADDRESS ? "cannot claim, " : "";
    }
    const j1939::Name& name = *node.name;
    const bool looks_like_controller = is_controller_name(name, controller);
    // At the expected address the expected NAME adds nothing, so it stays unsaid. Any other NAME
    // is spelled out, even an engine's, because here the conflict matters more than the function.
    if (node.address == controller_address) {
        return looks_like_controller ? "" : fmt::format("claimed by another NAME: {}, ", name_fields(name));
    }
    if (looks_like_controller) {
        return node.address == j1939::NULL_ADDRESS ? "a fan controller that cannot claim, "
                                                   : "a fan controller's NAME, ";
    }
    // The function alone decides here, whoever the manufacturer is.
    if (name.function == FUNCTION_ENGINE) {
        return "engine, ";
    }
    if (name.function == FUNCTION_TRANSMISSION) {
        return "transmission, ";
    }
    return fmt::format("NAME {}, ", name_fields(name));
}

std::string describe(const HeardNode& node, std::uint8_t controller_address, const ControllerIdentity& controller) {
    // The description brings its own trailing separator, so an empty one leaves no stray comma:
    // "128 (1 frame)".
    return fmt::format("{} ({}{} frame{})", node.address, what_it_is(node, controller_address, controller), node.frames,
                       node.frames == 1 ? "" : "s");
}

}  // namespace

std::string describe_heard_nodes(const std::vector<HeardNode>& nodes, std::uint8_t controller_address,
                                 std::uint8_t host_address, const j1939::Name& host_name,
                                 const ControllerIdentity& controller) {
    std::vector<HeardNode> others;
    for (const HeardNode& node : nodes) {
        // An entry at the host's address without a NAME counts as the host itself; with a
        // different NAME it stays in the list.
        const bool own = node.address == host_address && (!node.name || *node.name == host_name);
        if (!own && node.frames > 0) {
            others.push_back(node);
        }
    }
    if (others.empty()) {
        return "Nothing heard on the bus: is the adapter on the right bus and the bus powered?";
    }
    // Looked up in the full list, so a controller too quiet to be among the nodes named still
    // counts as heard.
    const bool controller_heard = std::any_of(
        others.begin(), others.end(), [&](const HeardNode& node) { return node.address == controller_address; });
    // The busiest first, so that a long list still names what matters.
    std::stable_sort(others.begin(), others.end(),
                     [](const HeardNode& a, const HeardNode& b) { return a.frames > b.frames; });
    std::string line = "Heard on the bus: ";
    for (std::size_t i = 0; i < others.size() && i < MAX_NODES_NAMED; ++i) {
        line += (i == 0 ? "" : ", ") + describe(others[i], controller_address, controller);
    }
    // With 15 nodes, 12 are named and " and 3 more" follows.
    if (others.size() > MAX_NODES_NAMED) {
        line += fmt::format(" and {} more", others.size() - MAX_NODES_NAMED);
    }
    line += controller_heard ? fmt::format("; {} was heard but did not answer", controller_address)
                             : fmt::format("; nothing from {}", controller_address);
    return line;
}

}  // namespace halvex::protocol
