/*
 * Finds the directory that holds the program's images and joins the logo and icon names to it.
 * Nothing is cached: each request probes the disk again, and the path it returns may not exist, so
 * a caller has to check the file.
 */
#include "app/assets.hpp"

#include <system_error>

#include <QCoreApplication>

namespace halvex::app {

std::filesystem::path first_existing_dir(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        // With an error code, a candidate that cannot be examined counts as no directory instead
        // of throwing.
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) {
            return candidate;
        }
    }
    // Without a match the first choice is still named; an empty list gives an empty path.
    return candidates.empty() ? std::filesystem::path() : candidates.front();
}

std::vector<std::filesystem::path> asset_dir_candidates() {
    const std::filesystem::path program_dir = QCoreApplication::applicationDirPath().toStdString();
    std::vector<std::filesystem::path> candidates{
        program_dir / "assets",
        program_dir / ".." / "share" / "halvex" / "assets",
    };
#ifdef HALVEX_BUILD_ASSETS_DIR
    // Programs built elsewhere in the build tree (tests, benchmarks) share its copy.
    candidates.emplace_back(HALVEX_BUILD_ASSETS_DIR);
#endif
    return candidates;
}

std::filesystem::path assets_dir() { return first_existing_dir(asset_dir_candidates()); }

std::filesystem::path logo_path() { return assets_dir() / LOGO_FILE_NAME; }

std::filesystem::path icon_path() { return assets_dir() / ICON_FILE_NAME; }

}  // namespace halvex::app
