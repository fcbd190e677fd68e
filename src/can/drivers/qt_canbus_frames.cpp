/*
 * Converts frames to and from Qt's type and decides which received ones go further. Each received
 * frame raises exactly one counter, either the reason it was dropped or delivered, so the counters
 * add up to the frames seen. The caller owns the counters and passes the same ones in for every
 * frame.
 */
#include "can/drivers/qt_canbus_frames.hpp"

#include <algorithm>

#include <QByteArray>

namespace halvex::can {

QCanBusFrame to_qt_frame(const CanFrame& frame) {
    // A remote frame's length is its DLC: Qt's plugins take it from the payload's size.
    const QByteArray payload = frame.remote ? QByteArray(frame.dlc, '\0')
                                            : QByteArray(reinterpret_cast<const char*>(frame.data.data()), frame.dlc);
    QCanBusFrame qt_frame(frame.id, payload);
    // Set explicitly because Qt infers the extended format only from identifiers above 0x7FF: an
    // extended frame with id 0x100 would otherwise go out as a standard one.
    qt_frame.setExtendedFrameFormat(frame.extended);
    if (frame.remote) {
        qt_frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    }
    return qt_frame;
}

namespace {

// The order of the tests picks the counter when several reasons apply: an echoed standard frame
// counts as an echo, not as a standard frame.
bool counted_as_dropped(const QCanBusFrame& frame, QtCanBusCounts& counts) {
    switch (frame.frameType()) {
        case QCanBusFrame::ErrorFrame:
            ++counts.error_frames;
            return true;
        case QCanBusFrame::RemoteRequestFrame:
            ++counts.remote_frames;
            return true;
        case QCanBusFrame::DataFrame:
            break;
        default:
            ++counts.other_frames;
            return true;
    }
    if (frame.hasLocalEcho()) {
        ++counts.own_echoes;
        return true;
    }
    // This size limit is what keeps the copy in accept_received() within the frame's data array.
    if (frame.hasFlexibleDataRateFormat() || frame.payload().size() > static_cast<qsizetype>(CanFrame{}.data.size())) {
        ++counts.other_frames;
        return true;
    }
    if (!frame.hasExtendedFrameFormat()) {
        ++counts.standard_frames;
        return true;
    }
    return false;
}

}  // namespace

std::optional<CanFrame> accept_received(const QCanBusFrame& frame, double timestamp, QtCanBusCounts& counts) {
    if (counted_as_dropped(frame, counts)) {
        return std::nullopt;
    }
    CanFrame result;
    result.id = frame.frameId();
    result.extended = true;
    const QByteArray payload = frame.payload();
    result.dlc = static_cast<std::uint8_t>(payload.size());
    std::copy_n(reinterpret_cast<const std::uint8_t*>(payload.constData()), result.dlc, result.data.begin());
    result.timestamp = timestamp;
    ++counts.delivered;
    return result;
}

}  // namespace halvex::can
