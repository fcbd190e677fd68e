// One connection to a Qt SerialBus device, run entirely on the bus's worker
// thread: it owns the device, reads and writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QCanBusDevice>

#include "can/drivers/adapter_session.hpp"
#include "can/drivers/qt_canbus_counts.hpp"
#include "can/drivers/shared_counts.hpp"

namespace halvex::can {

// The device to open: the plugin's name, its channel, the bit rate.
struct QtCanBusAdapter {
    std::string kind;
    std::string channel;
    std::uint32_t bitrate = 0;

    // "virtualcan 'can0'", for messages.
    [[nodiscard]] std::string label() const { return kind + " '" + channel + "'"; }
};

class QtCanBusSession final : public AdapterSession {
public:
    // How long a plugin may take to report the device connected, at most. The
    // wait ends CONNECT_MARGIN before the whole opening's bound, which leaves
    // room to disconnect the device (1 s at most) and still give the plugin's
    // own reason.
    static constexpr std::chrono::milliseconds CONNECT_TIMEOUT{4000};
    static constexpr std::chrono::milliseconds CONNECT_MARGIN{1500};
    // How long reception waits for more frames while they arrive in quick succession.
    static constexpr std::chrono::milliseconds COALESCING_PAUSE{2};

    QtCanBusSession(std::shared_ptr<AdapterLink> link, QtCanBusAdapter adapter,
                    std::shared_ptr<SharedCounts<QtCanBusCounts>> counts);
    ~QtCanBusSession() override;
    QtCanBusSession(const QtCanBusSession&) = delete;
    QtCanBusSession& operator=(const QtCanBusSession&) = delete;
    QtCanBusSession(QtCanBusSession&&) = delete;
    QtCanBusSession& operator=(QtCanBusSession&&) = delete;

    // Creates the device, sets the bit rate and connects. Returns a CanError
    // if it could not.
    std::exception_ptr open() override;

private:
    std::optional<std::string> open_device();
    std::optional<std::string> create_device();
    void configure();
    std::optional<std::string> connect_device();
    void watch_device();
    void on_frames_received();
    void pause_if_busy();
    void on_error(QCanBusDevice::CanBusError error);
    void on_state_changed(QCanBusDevice::CanBusDeviceState state);
    void fail_with(const std::string& reason);
    void drain() override;
    void close() override;
    void release() override;
    [[nodiscard]] std::string failure_text(const std::string& reason) const;
    [[nodiscard]] std::string channels_hint() const;

    const QtCanBusAdapter _adapter;
    const std::shared_ptr<SharedCounts<QtCanBusCounts>> _shared_counts;
    std::unique_ptr<QCanBusDevice> _device;
    // Receives the device's signals; dropping it ends them.
    std::unique_ptr<QObject> _watch;
    QtCanBusCounts _counts;
    bool _connected = false;
    bool _pause_posted = false;
    std::chrono::steady_clock::time_point _last_read{};
};

}  // namespace halvex::can
