// A bus on any adapter that a Qt SerialBus plugin drives: the plugin's name
// is the adapter kind ("socketcan", "peakcan", "passthrucan", "tinycan",
// "virtualcan", and on Windows also "vectorcan", "systeccan"), the channel is
// what the plugin calls the device ("can0", "usb0", a J2534 library, or for
// virtualcan "can0" or "tcp://127.0.0.1:PORT/can0").
//
// The device belongs to a thread of its own that runs a Qt event loop,
// receives, and writes everything send() queued, from any thread, in one
// order. The process needs a QCoreApplication (or QApplication) object for
// that event loop; its own loop need not run. Only extended data frames are
// handed to the receiver; error, remote and standard frames are counted and
// dropped, and the device is asked not to hand back our own frames.
//
// When the device fails while connected (an error, or it disconnects), the
// thread ends with a CanError that goes to the failure hook, once; send()
// then throws that error at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "can/bus.hpp"
#include "can/qt_canbus_link.hpp"

namespace halvex::can {

class QtCanBus final : public Bus {
public:
    // Throws CanError without a Qt application object, or naming the kind,
    // the channel and the plugin's reason when the device cannot be opened:
    // no such plugin, no such device, a driver library missing, no connection
    // within the time allowed.
    static std::unique_ptr<QtCanBus> open(const std::string& kind, const std::string& channel, std::uint32_t bitrate);

    ~QtCanBus() override;

    void send(const CanFrame& frame) override;
    void set_receiver(Receiver receiver) override;
    // Sends what is queued, disconnects the device and joins its thread (bounded).
    void shutdown() override;

    [[nodiscard]] QtCanBusCounts counts() const;

private:
    struct DeviceThread;
    QtCanBus(std::shared_ptr<QtCanBusLink> link, std::unique_ptr<DeviceThread> thread);

    std::shared_ptr<QtCanBusLink> _link;
    std::unique_ptr<DeviceThread> _thread;
};

// The adapter kinds that Qt SerialBus offers here (its plugins' names).
[[nodiscard]] std::vector<std::string> qt_canbus_kinds();

}  // namespace halvex::can
