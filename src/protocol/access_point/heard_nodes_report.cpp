/*
 * Turns a snapshot of heard nodes into the text shown to the user. describe_heard_nodes filters
 * out the host, settles the ending from the controller's entry and the reply, then sorts by frame
 * count and joins one description per node. what_it_is supplies the words on a node's NAME, and
 * what_the_controller_did the part after the semicolon. Nothing is kept between calls, so the text
 * is only as fresh as the list passed in.
 */
#include "protocol/access_point/heard_nodes_report.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace halvex::protocol {
namespace {

// Functions 0-127 mean the same in every industry group (J1939-81).
constexpr std::uint8_t FUNCTION_ENGINE = 0;
constexpr std::uint8_t FUNCTION_TRANSMISSION = 3;

// What the NAME says of the node, with a separator, or nothing.
std::string what_it_is(const HeardNode& node, std::uint8_t controller_address) {
    if (!node.name) {
        return node.address == j1939::NULL_ADDRESS ? "cannot claim, " : "";
    }
    const j1939::Name& name = *node.name;
    // Tested before the function codes, so a controller whose NAME has function 0 is shown by its
    // fields and not as "engine". After several claims the fields are those of the latest NAME.
    if (node.address == controller_address) {
        return node.claimed_by_several_names
                   ? fmt::format("claimed by another NAME: manufacturer {} function {} identity {}, ",
                                 name.manufacturer_code, name.function, name.identity_number)
                   : name_fields(name) + ", ";
    }
    // Nodes are kept by source address, so all senders using the null address share one entry, and
    // the NAME here is the last one claimed from it.
    if (node.address == j1939::NULL_ADDRESS) {
        return fmt::format("cannot claim, {}, ", name_fields(name));
    }
    if (name.function == FUNCTION_ENGINE) {
        return "engine, ";
    }
    if (name.function == FUNCTION_TRANSMISSION) {
        return "transmission, ";
    }
    return name_fields(name) + ", ";
}

// what_it_is brings its own trailing separator, so a node without a NAME reads "33 (1 frame)" with
// no stray comma.
std::string describe(const HeardNode& node, std::uint8_t controller_address) {
    return fmt::format("{} ({}{} frame{})", node.address, what_it_is(node, controller_address), node.frames,
                       node.frames == 1 ? "" : "s");
}

// The line's end: what the controller did, as far as this link can tell.
std::string what_the_controller_did(const HeardNode* controller, std::uint8_t address, ControllerReply reply) {
    // A reply the exchange did see decides the ending alone; the heard traffic is consulted only
    // for NONE.
    switch (reply) {
        case ControllerReply::NACK:
            return fmt::format("{} answered with a NACK", address);
        case ControllerReply::UNREADABLE:
            return fmt::format("{} answered, but the answer could not be read", address);
        case ControllerReply::NONE:
            break;
    }
    if (controller == nullptr) {
        return fmt::format("nothing from {}", address);
    }
    // This is the last transfer the controller announced, whatever its group. A complete one falls
    // through to "was heard but did not answer".
    if (controller->transfer && !controller->transfer->complete()) {
        return fmt::format("{} sent an incomplete transfer ({} of {} packets)", address, controller->transfer->received,
                           controller->transfer->packets);
    }
    return fmt::format("{} was heard but did not answer", address);
}

}  // namespace

std::string name_fields(const j1939::Name& name) {
    return fmt::format("NAME manufacturer {} function {} identity {}", name.manufacturer_code, name.function,
                       name.identity_number);
}

std::string describe_heard_nodes(const std::vector<HeardNode>& nodes, std::uint8_t controller_address,
                                 std::uint8_t host_address, const j1939::Name& host_name, ControllerReply reply) {
    std::vector<HeardNode> others;
    for (const HeardNode& node : nodes) {
        // A different NAME at the host's address marks a rival node, which stays in the list.
        const bool own = node.address == host_address && (!node.name || *node.name == host_name);
        if (!own && node.frames > 0) {
            others.push_back(node);
        }
    }
    if (others.empty()) {
        return "Nothing heard on the bus: is the adapter on the right bus and the bus powered?";
    }
    const auto controller = std::find_if(others.begin(), others.end(),
                                         [&](const HeardNode& node) { return node.address == controller_address; });
    // Built before the sort, because the pointer refers to an element of others and sorting would
    // put another node in that place.
    const std::string end =
        what_the_controller_did(controller == others.end() ? nullptr : &*controller, controller_address, reply);
    // The busiest first, so that a long list still names what matters.
    std::stable_sort(others.begin(), others.end(),
                     [](const HeardNode& a, const HeardNode& b) { return a.frames > b.frames; });
    std::string line = "Heard on the bus: ";
    for (std::size_t i = 0; i < others.size() && i < MAX_NODES_NAMED; ++i) {
        line += (i == 0 ? "" : ", ") + describe(others[i], controller_address);
    }
    // With 15 nodes, 12 are named and "and 3 more" follows. The controller may be among those left
    // out, but the ending still reports on it.
    if (others.size() > MAX_NODES_NAMED) {
        line += fmt::format(" and {} more", others.size() - MAX_NODES_NAMED);
    }
    return line + "; " + end;
}

std::optional<j1939::Name> claimed_name(const std::vector<HeardNode>& nodes, std::uint8_t address) {
    const auto node =
        std::find_if(nodes.begin(), nodes.end(), [&](const HeardNode& heard) { return heard.address == address; });
    // An address not heard and a node that claimed nothing both give none.
    return node == nodes.end() ? std::nullopt : node->name;
}

std::string controller_name_line(const std::vector<HeardNode>& nodes, std::uint8_t controller_address) {
    const std::optional<j1939::Name> name = claimed_name(nodes, controller_address);
    if (!name) {
        return fmt::format("Controller {} claimed no NAME on this link", controller_address);
    }
    return fmt::format("Controller {}: {}", controller_address, name_fields(*name));
}

}  // namespace halvex::protocol
