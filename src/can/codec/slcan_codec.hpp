// The SLCAN (serial-line CAN) text protocol from the host's side: the commands
// and frames we write. Plain C++, no I/O.
//
// Frames: 't' iii L dd.. (standard), 'T' iiiiiiii L dd.. (extended), 'r'/'R'
// for remote frames (no data), each ended by CR. Hex digits are upper case.
// We never send LF: some adapters take it as the start of a bad command.
#pragma once

#include <cstdint>
#include <string>

#include "can/codec/can_frame.hpp"

namespace halvex::can::slcan {

inline constexpr char CR = '\r';
inline constexpr char LF = '\n';
inline constexpr char BEL = '\x07';

// Longest line an adapter sends: 'T', 8 ID digits, DLC, 16 data digits and a
// 4-digit timestamp.
inline constexpr std::size_t MAX_LINE_LENGTH = 1 + 8 + 1 + 16 + 4;

// Throws InvalidValueError for a frame that cannot go on a bus (check_frame).
std::string encode_frame(const CanFrame& frame);

std::string close_command();  // "C\r"
std::string open_command();   // "O\r"

// "S0\r".."S8\r" for 10k, 20k, 50k, 100k, 125k, 250k, 500k, 800k and 1M bit/s.
// Throws InvalidValueError for any other rate.
std::string bitrate_command(std::uint32_t bitrate);

}  // namespace halvex::can::slcan
