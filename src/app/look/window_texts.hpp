// Texts of the connection's two states, wherever the window shows them.
#pragma once

namespace halvex::app {

inline constexpr const char* START_TEXT = "\xE2\x96\xB6  START";
inline constexpr const char* STOP_TEXT = "\xE2\x8F\xB9  STOP";
inline constexpr const char* CONNECTED_TEXT = "\xE2\x97\x8F  Connected";
inline constexpr const char* DISCONNECTED_TEXT = "\xE2\x97\x8F  Disconnected";

// What assistive technology reads for the controls whose texts begin with a
// symbol.
inline constexpr const char* START_NAME = "Start";
inline constexpr const char* STOP_NAME = "Stop";
inline constexpr const char* READ_NAME = "Read";
inline constexpr const char* WRITE_NAME = "Write";
inline constexpr const char* LOG_NAME = "Log";
inline constexpr const char* CURVE_NAME = "Characteristic";

}  // namespace halvex::app
