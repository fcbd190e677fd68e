// The adapter drivers this build ships, which need Qt: "slcan" (a serial-line
// adapter through Qt SerialPort, its channels the serial ports) and one kind
// per Qt SerialBus plugin (qt_canbus_bus.hpp), each with the lister of its
// channels present now. Programs and the window call this once before they
// list channels or open a bus; calling it again does nothing. It loads no
// plugin: the plugin kinds are found when the registry is first asked for
// kinds, or for a kind it does not know yet.
#pragma once

namespace halvex::can {

void register_adapter_drivers();

}  // namespace halvex::can
