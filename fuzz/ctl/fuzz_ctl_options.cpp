// halvexctl's command line, any arguments (NUL-separated): it is taken or
// refused with UsageError, never ends the process, and what it takes holds
// together (one command; a file where the command needs one; --port or
// --interface with --channel; a time-out within its range).
#include <cstddef>
#include <cstdint>

#include "ctl_options.hpp"
#include "support/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex;
    using ctl::Command;
    fuzz::FuzzInput input(data, size);
    const auto arguments = fuzz::arguments(input);
    try {
        const ctl::CtlOptions options = ctl::parse_ctl_options(arguments);
        fuzz::require(options.timeout_s > 0.0 && options.timeout_s <= 3600.0);
        fuzz::require(options.scan_s > 0.0 && options.scan_s <= 3600.0);
        fuzz::require(!(options.port && options.interface));
        fuzz::require(options.interface.has_value() == options.channel.has_value());
        if (options.command == Command::WRITE || options.command == Command::VERIFY) {
            fuzz::require(options.file.has_value());
        }
    } catch (const ctl::UsageError&) {
    }
    (void)ctl::exit_status_meaning(static_cast<int>(size % 256));
    return 0;
}
