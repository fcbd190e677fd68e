// The YAML of the program's own files (the configuration file and the CAN
// settings file). Neither needs anchors or aliases, and a file of a few
// kilobytes of aliases can stand for billions of nodes, or for a node that
// holds itself; so the document's events are looked through first, and a
// file with any of them, or nested deeper than any such file is, is refused
// before a node tree is built or walked.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include <yaml-cpp/yaml.h>

namespace halvex::protocol {

// Blocks and flow lists together; a configuration file nests three levels.
inline constexpr std::size_t YAML_MAX_DEPTH = 32;

// A document refused for its shape; mark is the offending node's place.
class YamlShapeError : public std::runtime_error {
public:
    YamlShapeError(const YAML::Mark& mark, const std::string& problem) : std::runtime_error(problem), mark(mark) {}
    YAML::Mark mark;
};

// Called now and then while a document is read, so that a caller can end a
// long read (a stop request) by throwing.
using LoadPoll = std::function<void()>;

// The first document of text. YamlShapeError for an anchor, an alias or
// nesting deeper than YAML_MAX_DEPTH; YAML::Exception for text that is not
// YAML; and whatever poll throws.
[[nodiscard]] YAML::Node load_plain_yaml(const std::string& text, const LoadPoll& poll = {});

}  // namespace halvex::protocol
