// What the configuration file's messages add to a refusal so that the user
// knows how to put it right, and which member names a file must quote so
// that every YAML reader takes them as the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvex::protocol {

// Whether a YAML 1.1 reader would take the plain (unquoted) scalar as
// something other than this text: a boolean (OFF, on, Yes, N ...), a null or
// a number (25, 0x1F, 1_000, 1:30, .5, .inf ...).
[[nodiscard]] bool yaml11_reads_otherwise(std::string_view plain);

// The candidate closest to word, when it is close enough to be the one
// meant: the same letters in another case, or a few letters apart.
[[nodiscard]] std::optional<std::string_view> nearest_name(std::string_view word,
                                                           std::span<const std::string_view> candidates);

// For a value given where a member name was expected: why a YAML tool may
// have put it there, or empty. "false" and "true" are what such a tool
// writes after it read OFF or ON as a boolean.
[[nodiscard]] std::string yaml_tool_hint(std::string_view value);

// Text from a file as a message may show it on one line of a terminal:
// control characters (a block scalar's line ends, an escape sequence) as
// \n, \t or \xHH, and nothing past at most limit characters but "...".
[[nodiscard]] std::string printable(std::string_view text, std::size_t limit = SIZE_MAX);

// A value from the file inside a message: printable, at most 60 characters.
[[nodiscard]] std::string shown(std::string_view value);

}  // namespace halvex::protocol
