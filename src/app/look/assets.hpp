// Where the program's images are: the assets directory beside the executable
// (also the build tree's copy), else the installed share directory, else,
// for a program run from a build tree, that tree's copy.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/platform/native_path.hpp"  // path_text() for handing these paths to Qt

class QImageReader;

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

// Our images are PNG files, which Qt reads itself. A reader left to find the
// format out asks every image-format plugin first, and so loads them all
// (GIF, ICO, JPEG with libjpeg): one that is told the format loads none.
// The window's icon is read so on the GUI thread while the window is built;
// the logo is not: its worker thread loads the plugins meanwhile, which the
// style sheet's drop-down arrows need at the first paint anyway (Qt reads
// a style sheet's images that way).
void read_as_png_only(QImageReader& reader);

}  // namespace halvex::app
