// A private directory for settings files, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/process_id.hpp"

namespace halvex::protocol::testing {

class SettingsDir {
public:
    SettingsDir() {
#ifdef _WIN32
        // Windows has no mkdtemp: the process and a count make the name unique.
        static int made = 0;
        _path =
            std::filesystem::temp_directory_path() /
            ("halvex-settings-" + std::to_string(halvex::testing::current_process_id()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(_path);
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-settings-XXXXXX").string();
        _path = mkdtemp(pattern.data());
#endif
    }
    ~SettingsDir() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    SettingsDir(const SettingsDir&) = delete;
    SettingsDir& operator=(const SettingsDir&) = delete;

    void write(const std::string& name, const std::optional<std::string>& content) const {
        if (content) {
            // Byte for byte: a size the test sets must not grow by line ends.
            std::ofstream(_path / name, std::ios::binary) << *content;
        }
    }
    [[nodiscard]] std::string path() const { return _path.string(); }
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

}  // namespace halvex::protocol::testing
