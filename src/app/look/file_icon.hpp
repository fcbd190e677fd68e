// An icon that keeps no pixels: it reads its image file whenever a size of
// it is asked for. A window icon is asked for when it is set, and an icon
// loaded the usual way holds its decoded image (256 x 256 pixels: 256 KiB)
// for as long as the program runs.
#pragma once

#include <filesystem>

#include <QIcon>

namespace halvex::app {

// Null when the file cannot be read as an image. The icon offers the file's
// own size, and any other shrunk to fit, in every mode and state alike.
QIcon file_icon(const std::filesystem::path& path);

}  // namespace halvex::app
