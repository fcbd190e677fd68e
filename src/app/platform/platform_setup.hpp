// The few things that differ between operating systems.
#pragma once

namespace halvex::app {

// On Windows, declares the process per-monitor DPI aware, falling back to
// system DPI awareness when the newer call is missing. Elsewhere nothing.
void declare_dpi_awareness();

}  // namespace halvex::app
