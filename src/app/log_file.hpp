// The log file beside the console: the console's lines, written to
// <dir>/halvex.log, which rotates at a size limit into halvex.1.log ..
// halvex.N.log (the highest the oldest). Nothing reads it back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

namespace halvex::app {

inline constexpr const char* LOG_FILE_NAME = "halvex.log";
inline constexpr std::size_t LOG_FILE_MAX_BYTES = 1024 * 1024;
inline constexpr std::size_t LOG_FILES_KEPT = 3;

// The file of a given age: 0 is the current file, 1 the newest old one.
std::filesystem::path log_file_path(const std::filesystem::path& dir, std::size_t age);

// Opens lazily, at the first record. A directory that cannot be made or a file
// that cannot be opened switches the sink off for good; a write that fails
// loses that line only. Neither raises, so the other sinks carry on.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RotatingFileSink(std::filesystem::path dir, std::size_t max_bytes = LOG_FILE_MAX_BYTES,
                              std::size_t kept = LOG_FILES_KEPT);

    // False once opening has failed.
    [[nodiscard]] bool usable();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    bool _ensure_open();
    void _rotate();

    const std::filesystem::path _dir;
    const std::size_t _max_bytes;
    const std::size_t _kept;
    std::ofstream _file;
    std::size_t _size = 0;
    bool _failed = false;
};

}  // namespace halvex::app
