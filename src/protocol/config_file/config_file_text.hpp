// From a configuration file's bytes to the text its YAML reader sees. Every
// rule on the text (line ends, directives, a second document) looks at the
// decoded characters, so a file saved as UTF-16 is judged as its UTF-8 twin.
#pragma once

#include <istream>
#include <string>
#include <string_view>

namespace halvex::protocol {

// The bytes as UTF-8 without a byte order mark: UTF-8 with or without one,
// or UTF-16 with one. ConfigFileError for anything else (UTF-32, UTF-16
// without a byte order mark, bytes that are no UTF-8, a NUL character), at
// the offending character or at 1:1, saying to save the file as UTF-8.
[[nodiscard]] std::string decode_config_bytes(std::string_view bytes, const std::string& file);

// ConfigFileError at the first place where the decoded text breaks a rule
// that holds before YAML: line ends of CR alone, a directive other than
// %YAML 1.1 or %YAML 1.2, a second document.
void check_config_text(std::string_view text, const std::string& file);

// At most limit bytes from in; ConfigFileError without a place, naming file,
// when there are more or the stream fails.
[[nodiscard]] std::string read_bounded_stream(std::istream& in, std::size_t limit, const std::string& file);

}  // namespace halvex::protocol
