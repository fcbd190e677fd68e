// The bytes of a file the program was told to read (a configuration file, a
// CAN settings file), read so that nothing put in its place can hang the
// program: a FIFO or a device found there, even one swapped in after any
// check of the path, is refused at once instead of waited on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace halvex::protocol {

enum class FileProblem {
    NONE,
    MISSING,      // no such file (or a folder on its path is missing)
    NOT_REGULAR,  // a folder, a FIFO, a device, a socket
    TOO_LARGE,    // more than the limit
    UNREADABLE,   // the system refused it; error holds its reason
};

struct FileBytes {
    std::string bytes;
    FileProblem problem = FileProblem::NONE;
    int error = 0;  // errno for UNREADABLE, 0 when the system gave none
};

// The whole file at path when it is a regular file of at most limit bytes.
// Opened without waiting (O_NONBLOCK), then judged by what was opened
// (fstat), never by the path alone; a file that grows past the limit while
// it is read is TOO_LARGE as well.
[[nodiscard]] FileBytes read_regular_file(const std::filesystem::path& path, std::size_t limit);

// The reason in the system's words: "No such file or directory".
[[nodiscard]] std::string system_reason(int error);

}  // namespace halvex::protocol
