// A bus on any adapter that a Qt SerialBus plugin drives: the plugin's name
// is the adapter kind ("socketcan", "peakcan", "passthrucan", "tinycan",
// "virtualcan", and on Windows also "vectorcan", "systeccan"), the channel is
// what the plugin calls the device ("can0", "usb0", a J2534 library, or for
// virtualcan "can0" or "tcp://127.0.0.1:PORT/can0").
//
// The device belongs to the bus's worker thread (adapter_bus.hpp), which
// receives, and writes everything send() queued, from any thread, in one
// order. Only extended data frames are handed to the receiver; error, remote
// and standard frames are counted and dropped, and the device is asked not
// to hand back our own frames.
//
// When the device fails while connected (an error, or it disconnects), the
// link ends with a CanError, as adapter_bus.hpp describes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "can/drivers/adapter_bus.hpp"
#include "can/drivers/qt_canbus_counts.hpp"
#include "can/drivers/shared_counts.hpp"

namespace halvex::can {

inline constexpr const char* QT_CANBUS_THREAD_NAME = "can-qt-io";

class QtCanBus final : public AdapterBus {
public:
    // Throws CanError without a Qt application object, or naming the kind,
    // the channel and the plugin's reason when the device cannot be opened:
    // no such plugin, no such device, a driver library missing, no connection
    // within the time allowed.
    static std::unique_ptr<QtCanBus> open(const std::string& kind, const std::string& channel, std::uint32_t bitrate);

    [[nodiscard]] QtCanBusCounts counts() const;

private:
    QtCanBus(std::shared_ptr<SharedCounts<QtCanBusCounts>> counts, const std::string& kind, const std::string& channel,
             std::uint32_t bitrate);

    std::shared_ptr<SharedCounts<QtCanBusCounts>> _counts;
};

// The adapter kinds that Qt SerialBus offers here (its plugins' names).
[[nodiscard]] std::vector<std::string> qt_canbus_kinds();

}  // namespace halvex::can
