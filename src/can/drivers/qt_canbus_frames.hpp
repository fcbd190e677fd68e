// Frames between our bus layer and Qt SerialBus, and what reception does with
// each kind of frame a plugin reports.
#pragma once

#include <optional>

#include <QCanBusFrame>

#include "can/codec/can_frame.hpp"
#include "can/drivers/qt_canbus_counts.hpp"

namespace halvex::can {

[[nodiscard]] QCanBusFrame to_qt_frame(const CanFrame& frame);

// The frame to hand on, or none after counting why it is dropped: error and
// remote frames, standard (11-bit) frames, our own frames looped back, and
// anything that is not a classic data frame of at most eight bytes. The
// timestamp is the caller's (reception wall clock), not the plugin's, whose
// epoch differs between plugins.
[[nodiscard]] std::optional<CanFrame> accept_received(const QCanBusFrame& frame, double timestamp,
                                                      QtCanBusCounts& counts);

}  // namespace halvex::can
