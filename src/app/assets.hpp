// Where the program's images are: the assets directory beside the executable
// (also the build tree's copy), else the installed share directory.
#pragma once

#include <filesystem>
#include <vector>

namespace halvex::app {

inline constexpr const char* LOGO_FILE_NAME = "brelm_logo_yellow.png";
inline constexpr const char* ICON_FILE_NAME = "brelm_icon_b_w_outline.png";

// The first of candidates that is a directory, else the first candidate.
std::filesystem::path first_existing_dir(const std::vector<std::filesystem::path>& candidates);

// The places searched, in order, for the running program.
std::vector<std::filesystem::path> asset_dir_candidates();

std::filesystem::path assets_dir();
std::filesystem::path logo_path();
std::filesystem::path icon_path();

}  // namespace halvex::app
