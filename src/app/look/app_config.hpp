// Build-time look of the program: the colour scheme and the brand colour. The
// light palette is kept beside the dark one so that flipping DARK_MODE is the
// only change needed for a light build.
#pragma once

namespace halvex::app {

inline constexpr bool DARK_MODE = true;
inline constexpr const char* BRAND_COLOR = "#fdca0a";

// Text of disabled pickers and buttons, the same in both palettes.
inline constexpr const char* DISABLED_FG = "#888888";

// Main window.
inline constexpr const char* BG_COLOR = DARK_MODE ? "#3c3c3c" : "#FFFFFF";
inline constexpr const char* COMBO_BOX_COLOR = DARK_MODE ? "#4a4a4a" : "#FFFFFF";
inline constexpr const char* FG_COLOR = DARK_MODE ? "#e8e8e8" : "#000000";
inline constexpr const char* BUTTON_BG = DARK_MODE ? "#555555" : "#f0f0f0";
inline constexpr const char* BUTTON_FG = DARK_MODE ? "#e8e8e8" : "#000000";
inline constexpr const char* LABELFRAME_FG = DARK_MODE ? "#e8e8e8" : "#000000";
inline constexpr const char* GROUP_TITLE_COLOR = DARK_MODE ? BRAND_COLOR : LABELFRAME_FG;
inline constexpr const char* FOOTER_COLOR = DARK_MODE ? BRAND_COLOR : FG_COLOR;
// The X11 colour "gray".
inline constexpr const char* STATUS_DISCONNECTED_COLOR = "#bebebe";

// Curve editor.
inline constexpr const char* PLOT_COLOR = BRAND_COLOR;
inline constexpr const char* PLOT_BG_COLOR = DARK_MODE ? "#3c3c3c" : "#ffffff";
inline constexpr const char* PLOT_FIG_COLOR = DARK_MODE ? "#3c3c3c" : "#ffffff";
inline constexpr const char* PLOT_TEXT_COLOR = DARK_MODE ? "#e8e8e8" : "#000000";
inline constexpr const char* PLOT_GRID_COLOR = DARK_MODE ? "#5a5a5a" : "#808080";
inline constexpr const char* PLOT_DISABLED_BG_COLOR = DARK_MODE ? "#2a2a2a" : "#f0f0f0";

// Log pane.
inline constexpr const char* LOG_BG = DARK_MODE ? "#1e1e1e" : "#ffffff";
inline constexpr const char* LOG_FG = DARK_MODE ? "#e8e8e8" : "#000000";
inline constexpr const char* LOG_DEBUG_COLOR = "#888888";
inline constexpr const char* LOG_WARNING_COLOR = "#ffa500";
inline constexpr const char* LOG_ERROR_COLOR = "#ff0000";

}  // namespace halvex::app
