// The few things that differ between operating systems.
#pragma once

#include <string>

namespace halvex::app {

// "Windows", "Linux", "Darwin" or the kernel's own name.
std::string platform_name();

// On Windows, declares the process per-monitor DPI aware, falling back to
// system DPI awareness when the newer call is missing. Elsewhere nothing.
void declare_dpi_awareness();

}  // namespace halvex::app
