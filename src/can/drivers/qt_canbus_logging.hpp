// Qt SerialBus plugins report routine events (a virtual server started, a
// client connected) as information records on standard error. The CAN
// layer's diagnostics show warnings and above, so theirs do too.
#pragma once

namespace halvex::can {

// Hides debug and information records of the "qt.canbus" categories unless
// QT_LOGGING_RULES asks for them; keeps every other category's filter.
void quieten_qt_canbus_logging();

}  // namespace halvex::can
