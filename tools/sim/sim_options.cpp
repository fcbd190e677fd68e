/*
 * Turns the command line into an Options value and faults into their spellings and back.
 * parse_command_line() walks the arguments, checks each against the known options and hands option
 * and value to apply_option(), which picks the parser for it. Bad input ends in an
 * InvalidValueError that quotes the offending text or names the option, and no partly filled
 * Options gets out. One table of fault names serves parsing, printing and the usage text.
 */
#include "sim_options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "core/errors.hpp"

namespace halvex::sim {

namespace {

// The one place that spells the modes: a new Fault needs a row here, or --mode cannot select it
// and fault_name() returns "unknown". The size must equal the number of rows, because a larger one
// would add pairs with a null spelling. The usage text lists the modes in this order.
constexpr std::array<std::pair<Fault, const char*>, 27> FAULT_NAMES{{
    {Fault::NONE, "normal"},
    {Fault::SILENT, "silent"},
    {Fault::BUSY, "busy"},
    {Fault::READ_EINVAL, "read-einval"},
    {Fault::BAD_MOTOR, "bad-motor"},
    {Fault::SHORT_ANSWER, "short-answer"},
    {Fault::FUSE_MISMATCH, "fuse-mismatch"},
    {Fault::RELAY_MISMATCH, "relay-mismatch"},
    {Fault::WRITE_STATUS_7, "write-status-7"},
    {Fault::WRITE_EINVAL, "write-einval"},
    {Fault::UNPLUG_AFTER_REQUEST, "unplug-after-request"},
    {Fault::UNPLUG_AFTER_DELAY, "unplug-after-delay"},
    {Fault::FLOOD, "flood"},
    {Fault::COMPETITOR, "competitor"},
    {Fault::SHORT_PACKET, "short-packet"},
    {Fault::REPEATED_PACKET, "repeated-packet"},
    {Fault::REFUSE_BITRATE, "refuse-bitrate"},
    {Fault::REFUSE_OPEN, "refuse-open"},
    {Fault::WRITE_BUSY, "write-busy"},
    {Fault::NO_READBACK, "no-readback"},
    {Fault::WRITE_UNANSWERED, "write-unanswered"},
    {Fault::SECOND_CONTROLLER, "second-controller"},
    {Fault::NACK, "nack"},
    {Fault::BUS_OFF, "bus-off"},
    {Fault::ECHO, "echo"},
    {Fault::READBACK_BUSY, "readback-busy"},
    {Fault::UNPLUG_BEFORE_READBACK, "unplug-before-readback"},
}};

// Has to agree with the branches of apply_option(): an option listed only here would be accepted
// and have no effect, one handled only there would be refused as unknown.
constexpr std::array<std::string_view, 7> VALUED_OPTIONS{
    "--ack", "--transport", "--mode", "--unplug-delay", "--flood-rate", "--replay", "--replay-source"};

Fault parse_fault(const std::string& name) {
    for (const auto& [fault, spelling] : FAULT_NAMES) {
        if (name == spelling) {
            return fault;
        }
    }
    throw InvalidValueError("Unknown mode \"" + name + "\".");
}

AckStyle parse_ack(const std::string& name) {
    if (name == "none") {
        return AckStyle::NONE;
    }
    if (name == "cr") {
        return AckStyle::CR;
    }
    if (name == "crz") {
        return AckStyle::CR_WITH_Z;
    }
    throw InvalidValueError("Unknown acknowledgement style \"" + name + "\".");
}

AnswerTransport parse_transport(const std::string& name) {
    if (name == "bam") {
        return AnswerTransport::BAM;
    }
    if (name == "rtscts") {
        return AnswerTransport::RTS_CTS;
    }
    throw InvalidValueError("Unknown transport \"" + name + "\".");
}

double parse_positive(const std::string& option, const std::string& text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "5x", and isfinite() refuses "inf" and "nan",
    // which from_chars() accepts. A number too large for a double comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0.0) {
        throw InvalidValueError(option + " needs a positive number, not \"" + text + "\".");
    }
    return value;
}

// A node's address on the bus: 0..253 (254 is the null address, 255 all nodes).
std::uint8_t parse_address(const std::string& option, const std::string& text) {
    constexpr int LAST_NODE_ADDRESS = 253;
    // An int holds the whole number until the range is checked, so the cast below cannot wrap: 300
    // is refused instead of becoming 44. Only decimal is read; "0x80" stops after the 0 and fails
    // the end check.
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > LAST_NODE_ADDRESS) {
        throw InvalidValueError(option + " needs an address from 0 to 253, not \"" + text + "\".");
    }
    return static_cast<std::uint8_t>(value);
}

// A repeated option overwrites the earlier value, so the last one counts.
void apply_option(Options& options, const std::string& option, const std::string& value) {
    if (option == "--ack") {
        options.adapter.ack = parse_ack(value);
    } else if (option == "--transport") {
        options.answer_transport = parse_transport(value);
    } else if (option == "--mode") {
        options.fault = parse_fault(value);
    } else if (option == "--unplug-delay") {
        // A day at most: a larger number of milliseconds would not even fit
        // the delay's count, and no test waits that long.
        constexpr double MAX_UNPLUG_DELAY_MS = 24.0 * 60 * 60 * 1000;
        const double delay_ms = parse_positive(option, value);
        if (delay_ms > MAX_UNPLUG_DELAY_MS) {
            throw InvalidValueError(option + " needs at most 86400000 milliseconds (a day), not \"" + value + "\".");
        }
        // Rounded to whole milliseconds with halves going up: 2.5 becomes 3. The limit above keeps
        // the result in range.
        options.unplug_delay = std::chrono::milliseconds(std::llround(delay_ms));
    } else if (option == "--flood-rate") {
        options.flood_rate_hz = parse_positive(option, value);
    } else if (option == "--replay") {
        options.replay_file = value;
    } else if (option == "--replay-source") {
        options.replay_source = parse_address(option, value);
    }
}

}  // namespace

std::string fault_name(Fault fault) {
    for (const auto& [candidate, spelling] : FAULT_NAMES) {
        if (candidate == fault) {
            return spelling;
        }
    }
    return "unknown";
}

Options parse_command_line(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--timestamps") {
            options.adapter.timestamps = true;
            continue;
        }
        if (std::find(VALUED_OPTIONS.begin(), VALUED_OPTIONS.end(), option) == VALUED_OPTIONS.end()) {
            throw InvalidValueError("Unknown option \"" + option + "\".");
        }
        if (i + 1 >= arguments.size()) {
            throw InvalidValueError(option + " needs a value.");
        }
        // The increment steps over the value, so the loop goes on at the next option. Whatever
        // follows is taken as the value, even another option: "--mode --ack" fails as an unknown
        // mode.
        apply_option(options, option, arguments[++i]);
    }
    return options;
}

std::string usage() {
    std::string modes;
    for (const auto& [fault, spelling] : FAULT_NAMES) {
        // The bar goes before every name but the first, giving "normal|silent|busy" and so on.
        modes += modes.empty() ? spelling : std::string("|") + spelling;
    }
    return "usage: halvex-sim [--ack none|cr|crz] [--timestamps] [--transport bam|rtscts]\n"
           "                  [--mode " +
           modes +
           "]\n"
           "                  [--unplug-delay MS] [--flood-rate HZ] [--replay FILE [--replay-source ADDR]]\n"
           "       halvex-sim --help | --version\n"
           "Prints the pseudo-terminal to open on standard output; runs until SIGINT or SIGTERM.\n";
}

}  // namespace halvex::sim
