/*
 * Turns option text into fields of CtlOptions and holds the one table that ties each option's
 * names to the function that stores its value. The parser looks up a row, then calls its set
 * function, which may convert the text first and throws UsageError when it does not fit. The table
 * is built on first use and stays in place until the program ends, so other code may keep pointers
 * to rows and compare them by address.
 */
#include "ctl_option_table.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace halvex::ctl {

namespace {

// from_chars() must use up the whole text, so "2.5" is taken while "2s", "+2" and an empty text
// are refused.
double parse_seconds(const std::string& option, const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars() also reads "nan" and "inf". NaN would pass both range comparisons, since each
    // is false for it, so isfinite() has to catch it.
    if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0.0 || value > 3600.0) {
        throw UsageError(option + " takes a number of seconds above 0 and up to 3600, not '" + text + "'");
    }
    return value;
}

// A controller's own address: 0 to 253, and not the host's.
std::uint8_t parse_address(const std::string& text) {
    // Read into a wider type than the result, so that 300 arrives as 300 and fails the range
    // check. "-1" is refused because from_chars() takes no sign for an unsigned value, and "0x80"
    // because reading stops at the x.
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value > 253) {
        throw UsageError("--address takes a J1939 address from 0 to 253, not '" + text + "'");
    }
    if (value == 176) {
        throw UsageError("--address 176 is the host's own address");
    }
    return static_cast<std::uint8_t>(value);
}

using Set = void (*)(CtlOptions&, const std::string&);

// Lambdas without captures convert to the plain function pointer that a row stores. Each one
// simply assigns, so when an option is repeated the last value wins.
constexpr Set SET_PORT = [](CtlOptions& o, const std::string& v) { o.port = v; };
constexpr Set SET_INTERFACE = [](CtlOptions& o, const std::string& v) { o.interface = v; };
constexpr Set SET_CHANNEL = [](CtlOptions& o, const std::string& v) { o.channel = v; };
constexpr Set SET_OUTPUT = [](CtlOptions& o, const std::string& v) { o.file = v; };
constexpr Set SET_SECONDS = [](CtlOptions& o, const std::string& v) { o.scan_s = parse_seconds("--seconds", v); };
constexpr Set SET_ADDRESS = [](CtlOptions& o, const std::string& v) { o.address = parse_address(v); };
constexpr Set SET_TIMEOUT = [](CtlOptions& o, const std::string& v) { o.timeout_s = parse_seconds("--timeout", v); };
// A flag's setter ignores its text, which take_option() passes empty.
constexpr Set SET_JSON = [](CtlOptions& o, const std::string&) { o.json = true; };
constexpr Set SET_TRACE = [](CtlOptions& o, const std::string& v) { o.trace = v; };
constexpr Set SET_NO_KEEP = [](CtlOptions& o, const std::string&) { o.keep = false; };
constexpr Set SET_QUIET = [](CtlOptions& o, const std::string&) { o.quiet = true; };

}  // namespace

std::string OptionRow::label() const {
    std::string text = short_name.empty() ? "" : std::string(short_name) + ", ";
    text += long_name;
    return value_name.empty() ? text : text + " " + std::string(value_name);
}

// In the order --help lists them.
const std::vector<OptionRow>& option_rows() {
    using enum OptionListing;
    // A row needs either a setter or a command in answers: take_option() calls set without testing
    // it, and find_option() skips the rows that have answers. --interface must stay directly
    // before --channel, whose entry carries the help text for both.
    static const std::vector<OptionRow> rows{
        {"--port", "-p", "DEVICE",
         "the SLCAN adapter's port (default: the port the window\nwould preselect; none or several equally good ones "
         "is a\nusage error that lists them)",
         OWN_ENTRY, false, SET_PORT},
        {"--interface", "-i", "KIND", "", WITH_NEXT, false, SET_INTERFACE},
        {"--channel", "-c", "NAME",
         "any adapter kind and channel, as the access point's\nsettings file names them (instead of --port)", OWN_ENTRY,
         false, SET_CHANNEL},
        {"--output", "-o", "FILE", "read: where the configuration file goes", OWN_ENTRY, true, SET_OUTPUT},
        {"--seconds", "", "S", "", COMMAND_ONLY, true, SET_SECONDS},
        {"--address", "", "N",
         "the controller's J1939 address (default 128); a write\nstill goes to all nodes, only N's answer counts",
         OWN_ENTRY, false, SET_ADDRESS},
        {"--timeout", "", "SECONDS", "longest wait for each answer (default 2.0)", OWN_ENTRY, false, SET_TIMEOUT},
        {"--json", "", "", "the result as one JSON object on standard output", OWN_ENTRY, false, SET_JSON},
        {"--trace", "", "FILE",
         "write every CAN frame received and sent to FILE in the\ncandump log format (for support; at most 64 MiB); "
         "not\nthe command's own FILE",
         OWN_ENTRY, false, SET_TRACE},
        {"--no-keep", "", "",
         "keep no copy of the configurations read (by default\neach goes into the per-user data folder's\n"
         "halvex/configurations, as the window's do)",
         OWN_ENTRY, false, SET_NO_KEEP},
        {"--quiet", "-q", "", "only warnings and errors on standard error", OWN_ENTRY, false, SET_QUIET},
        {"--help", "-h", "", "this text", OWN_ENTRY, false, nullptr, Command::HELP},
        {"--version", "", "", "print the version", OWN_ENTRY, false, nullptr, Command::VERSION},
    };
    return rows;
}

// Matches the long name only, so "-p" finds nothing here.
const OptionRow* option_named(std::string_view long_name) {
    for (const OptionRow& row : option_rows()) {
        if (row.long_name == long_name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace halvex::ctl
