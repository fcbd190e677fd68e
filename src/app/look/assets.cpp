/*
 * Picks one directory for the program's images and builds the logo and icon paths from it.
 * assets_dir() lists candidates relative to the executable and takes the first that exists;
 * nothing is cached, so each call probes the file system again. The list starts from
 * QCoreApplication::applicationDirPath(), so the application object must exist before a path is
 * asked for.
 */
#include "app/look/assets.hpp"

#include <optional>
#include <system_error>

#include <QCoreApplication>
#include <QImageReader>

namespace halvex::app {

std::filesystem::path first_existing_dir(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) {
            return candidate;
        }
    }
    // With no directory found, the first candidate still comes back as the expected place; only an
    // empty list gives an empty path.
    return candidates.empty() ? std::filesystem::path() : candidates.front();
}

std::optional<std::filesystem::path> build_tree_root(const std::filesystem::path& program_dir) {
    std::error_code error;
    for (auto dir = program_dir; !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::is_regular_file(dir / "CMakeCache.txt", error)) {
            return dir;
        }
        // The parent of a root such as / is the root itself, not an empty path, so without this
        // stop the loop would never end.
        if (dir == dir.parent_path()) {
            break;
        }
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> asset_dir_candidates() {
    const std::filesystem::path program_dir = native_path(QCoreApplication::applicationDirPath());
    std::vector<std::filesystem::path> candidates{
        program_dir / "assets",
        program_dir / ".." / "share" / "halvex" / "assets",
    };
#ifdef HALVEX_BUILD_ASSETS_SUBDIR
    // Programs built elsewhere in the build tree (tests, benchmarks) share its
    // copy. Found from the program's place, so no build-tree path is compiled
    // into a binary that gets installed.
    if (const auto root = build_tree_root(program_dir)) {
        candidates.push_back(*root / HALVEX_BUILD_ASSETS_SUBDIR);
    }
#endif
    return candidates;
}

std::filesystem::path assets_dir() { return first_existing_dir(asset_dir_candidates()); }

std::filesystem::path logo_path() { return assets_dir() / LOGO_FILE_NAME; }

std::filesystem::path icon_path() { return assets_dir() / ICON_FILE_NAME; }

void read_as_png_only(QImageReader& reader) {
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}

}  // namespace halvex::app
