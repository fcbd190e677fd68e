// The error that refuses a configuration file, with its place in the file:
// a header of its own, so that the file's readers of bytes and text throw it
// without depending on the whole file's reading.
#pragma once

#include <cstddef>
#include <string>

#include "core/errors.hpp"

namespace halvex::protocol {

// A refused file. what() reads "FILE:LINE:COLUMN: PROBLEM" (line and column
// from 1), or "FILE: PROBLEM" when the fault has no place (unreadable file).
class ConfigFileError : public InvalidValueError {
public:
    ConfigFileError(std::string file, std::size_t line, std::size_t column, const std::string& problem);

    [[nodiscard]] const std::string& file() const noexcept { return _file; }
    [[nodiscard]] std::size_t line() const noexcept { return _line; }  // 0: no place
    [[nodiscard]] std::size_t column() const noexcept { return _column; }
    [[nodiscard]] const std::string& problem() const noexcept { return _problem; }

private:
    std::string _file;
    std::size_t _line;
    std::size_t _column;
    std::string _problem;
};

}  // namespace halvex::protocol
