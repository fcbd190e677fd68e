// The CAN settings file's text, any bytes: parsing yields settings or none,
// and looking up this system's entry yields a kind and channel or a
// LookupError. Nothing else may come out of it, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/errors.hpp"
#include "protocol/access_point/can_settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = halvex::protocol::parse_can_settings(text);
    if (!settings) {
        return 0;
    }
    for (const char* system : {"Linux", "Windows", ""}) {
        try {
            (void)halvex::protocol::settings_for_system(*settings, system);
        } catch (const halvex::LookupError&) {
            // the wrong shape: named, as it should be
        }
    }
    return 0;
}
