// halvexctl's options, one row each: how they are written, what they set and
// how --help lists them. Parsing, --help, "did you mean" and the completion
// lists all read this table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl_options.hpp"

namespace halvex::ctl {

// Where --help lists an option.
enum class OptionListing {
    OWN_ENTRY,     // an entry of its own in the options
    WITH_NEXT,     // on one label with the next option, which carries the text
    COMMAND_ONLY,  // only in its command's usage line ("scan [--seconds S]")
};

struct OptionRow {
    std::string_view long_name;   // "--port"
    std::string_view short_name;  // "-p", or empty
    std::string_view value_name;  // "DEVICE"; empty for a flag
    // --help's words for it, broken into lines where --help breaks them.
    std::string_view help;
    OptionListing listing = OptionListing::OWN_ENTRY;
    // Given to a command that does not take it: a usage error ("-o and
    // --output belong to the read command"), not an option that is ignored.
    bool only_where_taken = false;
    // Sets the value (empty for a flag); throws UsageError for a bad one.
    void (*set)(CtlOptions&, const std::string&) = nullptr;
    // --help, --version: answered at once, whatever else the line holds.
    std::optional<Command> answers{};

    [[nodiscard]] bool takes_value() const { return !value_name.empty(); }
    [[nodiscard]] bool is_named(std::string_view argument) const {
        return argument == long_name || (!short_name.empty() && argument == short_name);
    }
    // "-p, --port DEVICE"
    [[nodiscard]] std::string label() const;
};

[[nodiscard]] const std::vector<OptionRow>& option_rows();

// The row whose long name is given; nullptr when there is none.
[[nodiscard]] const OptionRow* option_named(std::string_view long_name);

}  // namespace halvex::ctl
