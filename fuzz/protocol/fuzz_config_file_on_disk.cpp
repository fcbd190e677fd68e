// The configuration file as a whole file: the bytes are written to a file
// and loaded from its path, as halvexctl loads one, inputs reaching past the
// size limit (run with -max_len above 65536). A file is taken only within
// the limit and then as its bytes are; anything else is refused with
// ConfigFileError naming the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

#include "protocol/config_file/config_file.hpp"
#include "support/fuzz_input.hpp"

namespace {

const std::filesystem::path& scratch_file() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_config_file_" + std::to_string(::getpid()) + ".yaml");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvex::protocol;
    namespace fuzz = halvex::fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto& path = scratch_file();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    fuzz::require(file != nullptr);
    fuzz::require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    std::fclose(file);
    try {
        const MsgConfig loaded = load_config_file(path);
        fuzz::require(size <= CONFIG_FILE_MAX_BYTES);
        fuzz::require(loaded == read_config_file(bytes, "same"));
    } catch (const ConfigFileError& error) {
        fuzz::require(error.file() == path.string());
        fuzz::require(size <= CONFIG_FILE_MAX_BYTES || error.problem().find("is larger than") == 0);
    }
    std::filesystem::remove(path);
    return 0;
}
