// One connection to a Qt SerialBus device, run entirely on the bus's own
// thread: it owns the device and the event loop, reads and writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QCanBusDevice>
#include <QEventLoop>

#include "can/qt_canbus_link.hpp"

namespace halvex::can {

class QtCanBusSession {
public:
    // How long a plugin may take to report the device connected.
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{5000};
    // How long reception waits for more frames while they arrive in quick succession.
    static constexpr std::chrono::milliseconds COALESCING_PAUSE{2};

    explicit QtCanBusSession(std::shared_ptr<QtCanBusLink> link);
    ~QtCanBusSession();
    QtCanBusSession(const QtCanBusSession&) = delete;
    QtCanBusSession& operator=(const QtCanBusSession&) = delete;

    // Creates the device, sets the bit rate and connects. Returns the error
    // text if it could not.
    std::optional<std::string> open(std::uint32_t bitrate);

    // Runs until the link is closed or the device fails; throws CanError in
    // the second case.
    void run();

private:
    std::optional<std::string> create_device();
    void configure(std::uint32_t bitrate);
    std::optional<std::string> connect_device();
    void watch_device();
    void on_frames_received();
    void pause_if_busy();
    void on_error(QCanBusDevice::CanBusError error);
    void on_state_changed(QCanBusDevice::CanBusDeviceState state);
    void drain();
    void close_link();
    void release_device();
    [[nodiscard]] std::string failure_text(const std::string& reason) const;
    [[nodiscard]] std::string channels_hint() const;

    std::shared_ptr<QtCanBusLink> _link;
    std::unique_ptr<QCanBusDevice> _device;
    // Receives the device's signals; dropping it ends them.
    std::unique_ptr<QObject> _watch;
    QEventLoop _loop;
    QtCanBusCounts _counts;
    bool _connected = false;
    bool _pause_posted = false;
    std::chrono::steady_clock::time_point _last_read{};
};

}  // namespace halvex::can
