#include "core/standard_input.hpp"

#include <array>
#include <cerrno>

#include "core/stop_signals.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace halvex {

namespace {

constexpr std::size_t READ_CHUNK_BYTES = 16384;

// One more byte than the limit tells that there are more.
bool take(StandardInput& input, const char* bytes, std::size_t count, std::size_t limit) {
    input.bytes.append(bytes, count);
    if (input.bytes.size() > limit) {
        input.bytes.clear();
        input.end = InputEnd::TOO_LARGE;
        return false;
    }
    return true;
}

StandardInput ended(InputEnd end, int error = 0) { return {{}, end, error}; }

#ifdef _WIN32

// Cancels a read the thread has under way when a stop request comes (the
// console's handler runs on a thread of its own).
class CancelOnStop {
public:
    CancelOnStop() {
        HANDLE self = GetCurrentProcess();
        if (DuplicateHandle(self, GetCurrentThread(), self, &_thread, 0, FALSE, DUPLICATE_SAME_ACCESS) != 0) {
            set_stop_listener([thread = _thread] { CancelSynchronousIo(thread); });
        }
    }
    ~CancelOnStop() {
        if (_thread != nullptr) {
            set_stop_listener(nullptr);
            CloseHandle(_thread);
        }
    }
    CancelOnStop(const CancelOnStop&) = delete;
    CancelOnStop& operator=(const CancelOnStop&) = delete;

private:
    HANDLE _thread = nullptr;
};

// Ctrl+C ends a console's read before the console's handler, on its own
// thread, has noted the request: a read that ends so waits a moment for it.
constexpr DWORD CONSOLE_STOP_WAIT_MS = 200;
constexpr DWORD CONSOLE_STOP_STEP_MS = 10;

void wait_for_console_stop() {
    if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_CHAR) {
        return;
    }
    for (DWORD waited = 0; waited < CONSOLE_STOP_WAIT_MS && stop_signal() == 0; waited += CONSOLE_STOP_STEP_MS) {
        Sleep(CONSOLE_STOP_STEP_MS);
    }
}

StandardInput read_all(std::size_t limit) {
    const CancelOnStop cancel;
    StandardInput input;
    std::array<char, READ_CHUNK_BYTES> chunk{};
    for (;;) {
        const int got = ::_read(0, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got <= 0) {
            wait_for_console_stop();
        }
        if (stop_signal() != 0) {
            return ended(InputEnd::STOPPED);
        }
        if (got < 0) {
            return ended(InputEnd::FAILED, errno);
        }
        if (got == 0) {
            return input;
        }
        if (!take(input, chunk.data(), static_cast<std::size_t>(got), limit)) {
            return input;
        }
    }
}

#else

// A look at the stop flag at least this often, should the pipe be missing.
constexpr int POLL_BOUND_MS = 200;

StandardInput read_all(std::size_t limit) {
    StandardInput input;
    std::array<char, READ_CHUNK_BYTES> chunk{};
    for (;;) {
        if (stop_signal() != 0) {
            return ended(InputEnd::STOPPED);
        }
        std::array<pollfd, 2> watched{{{STDIN_FILENO, POLLIN, 0}, {stop_request_descriptor(), POLLIN, 0}}};
        const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
        const int ready = ::poll(watched.data(), count, POLL_BOUND_MS);
        if (ready < 0 && errno != EINTR) {
            return ended(InputEnd::FAILED, errno);
        }
        if (ready <= 0 || watched[0].revents == 0) {
            continue;  // a stop request, a signal, or the bound: look again
        }
        if ((watched[0].revents & POLLNVAL) != 0) {
            return ended(InputEnd::FAILED, EBADF);
        }
        const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got < 0) {
            return ended(InputEnd::FAILED, errno);
        }
        if (got == 0) {
            return input;
        }
        if (!take(input, chunk.data(), static_cast<std::size_t>(got), limit)) {
            return input;
        }
    }
}

#endif

}  // namespace

StandardInput read_standard_input(std::size_t limit) { return read_all(limit); }

}  // namespace halvex
