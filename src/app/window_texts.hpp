// Texts of the connection's two states, wherever the window shows them.
#pragma once

namespace halvex::app {

inline constexpr const char* START_TEXT = "\xE2\x96\xB6  START";
inline constexpr const char* STOP_TEXT = "\xE2\x8F\xB9  STOP";
inline constexpr const char* CONNECTED_TEXT = "\xE2\x97\x8F  Connected";
inline constexpr const char* DISCONNECTED_TEXT = "\xE2\x97\x8F  Disconnected";

}  // namespace halvex::app
