// A trace of every frame the host receives and sends, in the candump log
// format (candump_log.hpp), for support to replay what a field bus did. The
// file is opened only when asked for, each line is flushed as it is written
// so that a crash loses nothing, and it stops at a bound with one warning, so
// that a trace forgotten on a busy bus cannot fill the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "can/codec/can_frame.hpp"

namespace halvex::can {

class FrameTrace {
public:
    static constexpr std::uint64_t MAX_BYTES = std::uint64_t{64} * 1024 * 1024;

    // Told once, on the thread that found it, that the file cannot be
    // written (a full disk, /dev/full): the message names the file and the
    // system's reason.
    using FailureReport = std::function<void(const std::string& message)>;

    // Throws OsError naming the file and the system's reason when it cannot
    // be created. An existing file is replaced. Without report a failure is
    // a warning of the CAN diagnostics.
    static std::shared_ptr<FrameTrace> create(const std::filesystem::path& path, std::uint64_t max_bytes = MAX_BYTES,
                                              FailureReport report = {});
    ~FrameTrace();
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

    // Safe from any thread. A frame that would pass the bound ends the trace.
    void write(const CanFrame& frame, double timestamp);
    [[nodiscard]] bool full() const;
    // A write failed; nothing more is written.
    [[nodiscard]] bool failed() const;
    [[nodiscard]] const std::filesystem::path& path() const { return _path; }

private:
    FrameTrace(std::filesystem::path path, std::FILE* file, std::uint64_t max_bytes, FailureReport report);
    [[nodiscard]] std::string _failure_text(int error) const;

    const std::filesystem::path _path;
    const std::uint64_t _max_bytes;
    mutable std::mutex _lock;
    std::FILE* _file;
    std::uint64_t _written = 0;
    bool _full = false;
    bool _failed = false;
    FailureReport _report;
};

// The trace that the host's access points opened from now on write to; none
// ends tracing for those opened later. Other buses of the process (a
// simulator's own) are never traced.
void set_frame_trace(std::shared_ptr<FrameTrace> trace);
[[nodiscard]] std::shared_ptr<FrameTrace> frame_trace();

}  // namespace halvex::can
