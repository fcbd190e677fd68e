/*
 * Reads the text twice: first as parser events that build no nodes, then, if no event was refused,
 * with YAML::Load into the returned tree. Scalars, nulls and container starts meet in one counter,
 * which also drives the poll; containers pass a depth count before it. A throw from a handler or
 * the poll ends the first pass and reaches the caller.
 */
#include "protocol/config_file/config_file_yaml.hpp"

#include <sstream>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>

namespace halvex::protocol {

namespace {

// Often enough that a stop request is seen at once, seldom enough to cost
// nothing.
constexpr std::size_t EVENTS_PER_POLL = 256;

class ShapeCheck final : public YAML::EventHandler {
public:
    explicit ShapeCheck(const LoadPoll& poll) : _poll(poll) {}

    void OnDocumentStart(const YAML::Mark& /*mark*/) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { _node(mark, anchor); }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t /*anchor*/) override {
        throw YamlShapeError(mark, "an alias (*name); write the value itself, this file takes no anchors or aliases");
    }
    void OnScalar(const YAML::Mark& mark, const std::string& /*tag*/, YAML::anchor_t anchor,
                  const std::string& /*value*/) override {
        _node(mark, anchor);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string& /*tag*/, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value /*style*/) override {
        _open(mark, anchor);
    }
    void OnSequenceEnd() override { --_depth; }
    void OnMapStart(const YAML::Mark& mark, const std::string& /*tag*/, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value /*style*/) override {
        _open(mark, anchor);
    }
    void OnMapEnd() override { --_depth; }
    void OnAnchor(const YAML::Mark& mark, const std::string& name) override {
        throw YamlShapeError(mark, fmt::format("an anchor (&{}); write the value itself, this file takes no anchors "
                                               "or aliases",
                                               name.substr(0, 40)));
    }

private:
    void _node(const YAML::Mark& mark, YAML::anchor_t anchor) {
        if (anchor != YAML::NullAnchor) {
            throw YamlShapeError(mark,
                                 "an anchor (&name); write the value itself, this file takes no anchors or "
                                 "aliases");
        }
        // Container ends are not counted, so the first poll comes at the 256th node. The test of
        // _poll matters because calling an empty std::function throws std::bad_function_call.
        if (++_events % EVENTS_PER_POLL == 0 && _poll) {
            _poll();
        }
    }
    void _open(const YAML::Mark& mark, YAML::anchor_t anchor) {
        // Counts before comparing: the 32nd open container passes, the 33rd throws. The end
        // handlers take the count back, so siblings do not add up.
        if (++_depth > YAML_MAX_DEPTH) {
            throw YamlShapeError(mark, fmt::format("nested deeper than {} levels", YAML_MAX_DEPTH));
        }
        _node(mark, anchor);
    }

    // Held by reference, so the caller's poll must outlive this object.
    const LoadPoll& _poll;
    std::size_t _depth = 0;
    std::size_t _events = 0;
};

}  // namespace

YAML::Node load_plain_yaml(const std::string& text, const LoadPoll& poll) {
    {
        // This scope frees the first parser before the second parse. The poll runs only in here,
        // not during YAML::Load.
        std::istringstream stream(text);
        YAML::Parser parser(stream);
        ShapeCheck check(poll);
        (void)parser.HandleNextDocument(check);
    }
    // Nothing in it can now make the tree larger than the text, or endless.
    return YAML::Load(text);
}

}  // namespace halvex::protocol
