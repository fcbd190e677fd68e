/*
 * Appends frames as candump lines to one file until the size bound or the first failed write ends
 * that trace for good. A mutex in each trace covers the file, the byte count and both end flags,
 * so lines from several threads do not mix. The current trace sits behind a separate mutex and is
 * handed out as a shared_ptr: replacing it leaves the old file open until its last holder lets go.
 */
#include "can/bus/frame_trace.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "can/codec/candump_log.hpp"
#include "core/diagnostics.hpp"
#include "core/errors.hpp"

namespace halvex::can {
namespace {

constexpr std::uint64_t BYTES_PER_MIB = std::uint64_t{1024} * 1024;

// Built on first use, so it also works while other files' statics are still being initialized.
std::mutex& current_lock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<FrameTrace>& current() {
    static std::shared_ptr<FrameTrace> trace;
    return trace;
}

std::FILE* open_for_writing(const std::filesystem::path& path) {
#ifdef _WIN32
    return ::_wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace

std::shared_ptr<FrameTrace> FrameTrace::create(const std::filesystem::path& path, std::uint64_t max_bytes,
                                               FailureReport report) {
    std::FILE* file = open_for_writing(path);
    if (file == nullptr) {
        throw OsError(fmt::format("Cannot write the trace file '{}': {}.", path.string(), std::strerror(errno)));
    }
    if (!report) {
        report = [](const std::string& message) { diagnostics_logger(CAN_DIAGNOSTICS)->warn("{}", message); };
    }
    return std::shared_ptr<FrameTrace>(new FrameTrace(path, file, max_bytes, std::move(report)));
}

FrameTrace::FrameTrace(std::filesystem::path path, std::FILE* file, std::uint64_t max_bytes, FailureReport report)
    : _path(std::move(path)), _max_bytes(max_bytes), _file(file), _report(std::move(report)) {}

std::string FrameTrace::_failure_text(int error) const {
    return fmt::format("The trace file '{}' cannot be written: {}; no more frames are written to it.", _path.string(),
                       error != 0 ? std::strerror(error) : "write error");
}

FrameTrace::~FrameTrace() {
    if (_file != nullptr) {
        std::fclose(_file);
    }
}

void FrameTrace::write(const CanFrame& frame, double timestamp) {
    const std::string line = format_candump_line(frame, timestamp) + "\n";
    std::string failure;
    {
        std::scoped_lock lock(_lock);
        if (_full || _failed || _file == nullptr) {
            return;
        }
        // Checked before writing, so no line is cut at the bound: with a bound of 100 and 80 bytes
        // written, a 20-byte line still fits, while a 21-byte one is dropped and ends the trace.
        if (_written + line.size() > _max_bytes) {
            _full = true;
            diagnostics_logger(CAN_DIAGNOSTICS)
                ->warn("The trace file '{}' reached {} MiB; no more frames are written to it.", _path.string(),
                       _max_bytes / BYTES_PER_MIB);
            return;
        }
        // Clears an older error, so that _failure_text() says "write error" when the failed call
        // sets none.
        errno = 0;
        // The flush counts too, since a full disk may show only when the buffer is written out.
        if (std::fwrite(line.data(), 1, line.size(), _file) == line.size() && std::fflush(_file) == 0) {
            _written += line.size();
            return;
        }
        _failed = true;
        failure = _failure_text(errno);
    }
    // Outside the lock: the report may log, and a log sink may trace.
    _report(failure);
}

bool FrameTrace::full() const {
    std::scoped_lock lock(_lock);
    return _full;
}

bool FrameTrace::failed() const {
    std::scoped_lock lock(_lock);
    return _failed;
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
