// Ending the QThread that owns an adapter (a serial port, a Qt SerialBus
// device). A QThread rather than a std::thread: only a QThread gets the event
// dispatcher that the port's and the plugins' notifiers need.
#pragma once

#include <memory>
#include <string_view>

class QThread;

namespace halvex::can {

// Joins with a bound. A thread that cannot be joined (stuck in a receiver, or
// the caller is that thread) deletes itself when it ends; the first case is
// warned about with late_warning.
void join_adapter_thread(std::unique_ptr<QThread>& thread, std::string_view late_warning);

}  // namespace halvex::can
