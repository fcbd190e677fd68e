// A private temporary directory for a test's files, removed with everything
// in it when the object goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "support/process_id.hpp"

namespace halvex::testing {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "halvex-test") {
#ifdef _WIN32
        // Windows has no mkdtemp: the process and a count make the name unique.
        static int made = 0;
        _path = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(current_process_id()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(_path);
#else
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        _path = mkdtemp(pattern.data());
#endif
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes the file when there is content; none leaves it absent.
    void write(const std::string& name, const std::optional<std::string>& content) const {
        if (content) {
            // Byte for byte: a size the test sets must not grow by line ends.
            std::ofstream(_path / name, std::ios::binary) << *content;
        }
    }
    [[nodiscard]] std::string path() const { return _path.string(); }
    [[nodiscard]] const std::filesystem::path& dir() const noexcept { return _path; }
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

}  // namespace halvex::testing
