#include "protocol/config_file/config_file_error.hpp"

#include <utility>

#include <fmt/format.h>

#include "protocol/config_file/config_file_hints.hpp"

namespace halvex::protocol {

ConfigFileError::ConfigFileError(std::string file, std::size_t line, std::size_t column, const std::string& problem)
    // One line whatever the file holds: a message goes to a terminal.
    : InvalidValueError(line == 0 ? fmt::format("{}: {}", printable(file), printable(problem))
                                  : fmt::format("{}:{}:{}: {}", printable(file), line, column, printable(problem))),
      _file(std::move(file)),
      _line(line),
      _column(line == 0 ? 0 : column),
      _problem(printable(problem)) {}

}  // namespace halvex::protocol
