/*
 * Writes frames as candump lines to a file up to a byte limit, and holds the process's current
 * trace under a separate lock. The trace is shared: a holder can go on writing after
 * set_frame_trace() has replaced it, and the file closes when the last holder lets go.
 */
#include "can/frame_trace.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "can/candump_log.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"

namespace halvex::can {
namespace {

constexpr std::uint64_t BYTES_PER_MIB = std::uint64_t{1024} * 1024;

std::mutex& current_lock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<FrameTrace>& current() {
    static std::shared_ptr<FrameTrace> trace;
    return trace;
}

// Windows paths are wide strings, hence the separate call. Binary mode keeps "\n" one byte there,
// so line.size() matches what reaches the file.
std::FILE* open_for_writing(const std::filesystem::path& path) {
#ifdef _WIN32
    return ::_wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace

std::shared_ptr<FrameTrace> FrameTrace::create(const std::filesystem::path& path, std::uint64_t max_bytes) {
    std::FILE* file = open_for_writing(path);
    if (file == nullptr) {
        throw OsError(fmt::format("Cannot write the trace file '{}': {}.", path.string(), std::strerror(errno)));
    }
    return std::shared_ptr<FrameTrace>(new FrameTrace(path, file, max_bytes));
}

FrameTrace::FrameTrace(std::filesystem::path path, std::FILE* file, std::uint64_t max_bytes)
    : _path(std::move(path)), _max_bytes(max_bytes), _file(file) {}

FrameTrace::~FrameTrace() {
    if (_file != nullptr) {
        std::fclose(_file);
    }
}

void FrameTrace::write(const CanFrame& frame, double timestamp) {
    // Formatting needs no shared state, so it stays outside the lock.
    const std::string line = format_candump_line(frame, timestamp) + "\n";
    std::scoped_lock lock(_lock);
    if (_full || _file == nullptr) {
        return;
    }
    // With a limit of 100 and 60 bytes written, a 50-byte line is dropped whole and ends the
    // trace, even if a shorter one would still fit.
    if (_written + line.size() > _max_bytes) {
        _full = true;
        diagnostics_logger(CAN_DIAGNOSTICS)
            ->warn("The trace file '{}' reached {} MiB; no more frames are written to it.", _path.string(),
                   _max_bytes / BYTES_PER_MIB);
        return;
    }
    if (std::fwrite(line.data(), 1, line.size(), _file) == line.size() && std::fflush(_file) == 0) {
        _written += line.size();
    }
}

bool FrameTrace::full() const {
    std::scoped_lock lock(_lock);
    return _full;
}

void set_frame_trace(std::shared_ptr<FrameTrace> trace) {
    std::scoped_lock lock(current_lock());
    current() = std::move(trace);
}

std::shared_ptr<FrameTrace> frame_trace() {
    std::scoped_lock lock(current_lock());
    return current();
}

}  // namespace halvex::can
