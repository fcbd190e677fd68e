// The adapter drivers this build ships, which need Qt: "slcan" (a serial-line
// adapter through Qt SerialPort). Programs and the window call this once
// before they open a bus; calling it again does nothing.
#pragma once

namespace halvex::can {

void register_adapter_drivers();

}  // namespace halvex::can
