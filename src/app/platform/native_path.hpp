// A Qt path text as a filesystem path. On Windows it goes through the wide
// form: a narrow string there is in the ANSI code page, which cannot hold
// every character of a user's directory (C:\Users\Jürgen\...).
#pragma once

#include <filesystem>

#include <QFile>
#include <QString>

namespace halvex::app {

inline std::filesystem::path native_path(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

// The way back, for Qt's file APIs (QImage, QIcon).
inline QString path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

}  // namespace halvex::app
