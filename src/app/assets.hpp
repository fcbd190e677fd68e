// Where the program's images are: the assets directory beside the executable
// (also the build tree's copy), else the installed share directory, else,
// for a program run from a build tree, that tree's copy.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/native_path.hpp"  // path_text() for handing these paths to Qt

namespace halvex::app {

inline constexpr const char* LOGO_FILE_NAME = "brelm_logo_yellow.png";
inline constexpr const char* ICON_FILE_NAME = "brelm_icon_b_w_outline.png";

// The first of candidates that is a directory, else the first candidate.
std::filesystem::path first_existing_dir(const std::vector<std::filesystem::path>& candidates);

// The nearest of program_dir and its parents that is a CMake build tree.
std::optional<std::filesystem::path> build_tree_root(const std::filesystem::path& program_dir);

// The places searched, in order, for the running program.
std::vector<std::filesystem::path> asset_dir_candidates();

std::filesystem::path assets_dir();
std::filesystem::path logo_path();
std::filesystem::path icon_path();

}  // namespace halvex::app
