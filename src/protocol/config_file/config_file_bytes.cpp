#include "protocol/config_file/config_file_bytes.hpp"

#include <array>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace halvex::protocol {

namespace {

constexpr std::size_t READ_CHUNK_BYTES = 16384;

#ifdef _WIN32
using FileSize = long long;

// Windows has no FIFO in its file system; a device name (COM1, CON) is
// caught by the look at the path before the open.
int open_without_waiting(const std::filesystem::path& path) { return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY); }
bool regular_file(int fd, FileSize& size) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        return false;
    }
    size = info.st_size;
    return true;
}
long read_some(int fd, char* buffer, std::size_t size) { return ::_read(fd, buffer, static_cast<unsigned>(size)); }
void close_file(int fd) { ::_close(fd); }
#else
using FileSize = off_t;

int open_without_waiting(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        // A regular file ignores the flag; cleared all the same, so that a
        // read never ends early with EAGAIN.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags != -1) {
            (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return fd;
}
bool regular_file(int fd, FileSize& size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    size = info.st_size;
    return true;
}
long read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}
void close_file(int fd) { ::close(fd); }
#endif

class OpenFile {
public:
    explicit OpenFile(int fd) : _fd(fd) {}
    ~OpenFile() {
        if (_fd >= 0) {
            close_file(_fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] int get() const { return _fd; }

private:
    int _fd;
};

FileBytes refused(FileProblem problem, int error = 0) { return {{}, problem, error}; }

// At most one byte more than the limit, so that growth is seen.
FileBytes read_all(int fd, std::size_t limit) {
    FileBytes file;
    std::array<char, READ_CHUNK_BYTES> chunk{};
    for (;;) {
        const long got = read_some(fd, chunk.data(), chunk.size());
        if (got < 0) {
            return refused(FileProblem::UNREADABLE, errno);
        }
        if (got == 0) {
            return file;
        }
        file.bytes.append(chunk.data(), static_cast<std::size_t>(got));
        if (file.bytes.size() > limit) {
            return refused(FileProblem::TOO_LARGE);
        }
    }
}

}  // namespace

FileBytes read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    // A look at the path first, so that a device named by mistake is not even
    // opened (opening a serial port changes its lines; on Windows an open of
    // some never returns); what was opened is judged again below.
    std::error_code ignored;
    const auto status = std::filesystem::status(path, ignored);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return refused(FileProblem::NOT_REGULAR);
    }
    errno = 0;
    const OpenFile file(open_without_waiting(path));
    if (file.get() < 0) {
        const int error = errno;
        return error == ENOENT || error == ENOTDIR ? refused(FileProblem::MISSING, error)
                                                   : refused(FileProblem::UNREADABLE, error);
    }
    FileSize size = 0;
    if (!regular_file(file.get(), size)) {
        return refused(FileProblem::NOT_REGULAR);
    }
    if (size < 0 || static_cast<std::uintmax_t>(size) > limit) {
        return refused(FileProblem::TOO_LARGE);
    }
    return read_all(file.get(), limit);
}

std::string system_reason(int error) { return std::generic_category().message(error); }

}  // namespace halvex::protocol
