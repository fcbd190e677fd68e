// Where the running program's own files are. On Windows the path is built
// from the wide module path, so a directory such as C:\Users\Jürgen\... keeps
// every character; never pass it through a narrow string there.
#pragma once

#include <filesystem>

namespace halvex {

// The directory holding the running executable, or an empty path when the
// system cannot tell.
[[nodiscard]] std::filesystem::path program_directory();

}  // namespace halvex
