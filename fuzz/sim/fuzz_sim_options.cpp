// halvex-sim's command line, any arguments (NUL-separated): it is taken or
// refused with InvalidValueError, never ends the process, and what it takes
// is within the simulator's bounds.
#include <cstddef>
#include <cstdint>

#include "core/errors.hpp"
#include "sim_options.hpp"
#include "support/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex;
    fuzz::FuzzInput input(data, size);
    const auto arguments = fuzz::arguments(input);
    try {
        const sim::Options options = sim::parse_command_line(arguments);
        fuzz::require(options.unplug_delay.count() >= 0);
        fuzz::require(options.flood_rate_hz > 0.0);
        fuzz::require(options.replay_source <= 253);
        fuzz::require(!sim::fault_name(options.fault).empty());
    } catch (const InvalidValueError&) {
    }
    return 0;
}
