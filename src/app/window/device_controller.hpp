// The connection to the fan controller, without widgets: the access point,
// the device session, whether a connection is open, whether a command is
// under way, and the configuration last read. START, STOP, READ and WRITE run
// on a worker thread of their own, so that the GUI thread never waits on the
// bus; what they lead to comes back as signals on the GUI thread, where the
// window shows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QObject>
#include <QThread>

#include <spdlog/logger.h>

#include "protocol/record/can_ctrl_data.hpp"
#include "protocol/session/device_session.hpp"

namespace halvex::threads {
class ThreadMailbox;
}  // namespace halvex::threads

namespace halvex::protocol {
class TestPointCan;
}  // namespace halvex::protocol

namespace halvex::app {

// How START makes its access point from the adapter kind and the channel; run
// on the controller's worker thread. Replaceable so that tests can stand in a
// node of their own.
using AccessPointFactory =
    std::function<std::shared_ptr<protocol::TestPointCan>(const std::string& interface, const std::string& channel)>;

// A TestPointCan on the given adapter whose claim wait wakes on the claim's
// end; blocks for the address claim.
std::shared_ptr<protocol::TestPointCan> open_access_point(const std::string& interface, const std::string& channel);

class DeviceController final : public QObject {
    Q_OBJECT

public:
    // The longest the controller's end waits for a command under way and the
    // shutdown after it.
    static constexpr std::chrono::seconds END_WAIT_BOUND{20};

    DeviceController(std::shared_ptr<spdlog::logger> logger, AccessPointFactory access_point_factory,
                     QObject* parent = nullptr);
    ~DeviceController() override;
    DeviceController(const DeviceController&) = delete;
    DeviceController& operator=(const DeviceController&) = delete;

    // The commands, each from the GUI thread. start, read and write do
    // nothing while a command is under way. A stop while one is under way
    // takes effect as soon as its exchange with the controller has ended,
    // before its result is looked at.
    void start(const std::string& kind, const std::string& channel);
    void stop();
    void read();
    void write(const protocol::MsgConfig& record);
    // Ends the connection as STOP does, also one under way, then emits
    // closed(); a second call does nothing more.
    void close();
    // Every configuration read from now on also goes to keeper.
    void keep_reads_with(protocol::ReadKeeper keeper);

    // As the GUI thread has been told.
    [[nodiscard]] bool is_running() const noexcept { return _running; }
    [[nodiscard]] bool is_busy() const noexcept { return _busy; }
    // The configuration last read from the controller and shown; none before
    // the first.
    [[nodiscard]] const std::optional<protocol::MsgConfig>& baseline() const noexcept { return _baseline; }
    // A configuration the screen now shows as the controller's, as when one
    // is read.
    void set_baseline(const protocol::MsgConfig& record) { _baseline = record; }

signals:
    // The busy look: on while START, STOP or an exchange runs.
    void busy_changed(bool busy);
    // READ and WRITE usable or not.
    void actions_enabled(bool enabled);
    // The access point is open: the connection's controls go to STOP.
    void opened();
    // START's first read was answered.
    void connected();
    // A configuration from the controller to show; baseline() holds it.
    void configuration_read(const protocol::MsgConfig& record);
    // A write's read-back, the controller's configuration now.
    void written(const protocol::MsgConfig& written, const protocol::MsgConfig& read_back);
    // The connection ended: by STOP or closing, or the link was lost.
    void disconnected(bool link_lost);
    // A command has ended and no other follows it: is_busy() is false.
    void command_finished();
    // After close(): nothing is open any more.
    void closed();

private:
    friend struct DeviceControllerProbe;

    // GUI thread.
    void _run(std::function<void()> command);
    // lost: the command failed and left no connection behind.
    void _on_command_finished(bool lost);
    void _on_disconnected(bool link_lost);
    void _to_gui(std::function<void()> job);
    void _to_worker(std::function<void()> job);

    // Worker thread.
    void _work_start(const std::string& kind, const std::string& channel);
    void _work_read();
    void _work_write(const protocol::MsgConfig& record);
    void _work_stop();
    void _work_link_lost();
    void _take_stop_request();
    void _pause(std::chrono::milliseconds interval, const protocol::ArrivalWait& arrival);

    std::shared_ptr<spdlog::logger> _logger;
    AccessPointFactory _access_point_factory;
    // The worker thread's: the session holds the open access point.
    protocol::DeviceSession _session;
    // Written on the worker thread, read by the background-error hook.
    std::atomic<bool> _connected{false};
    std::atomic<bool> _stop_requested{false};
    // Set as the controller goes: waits end at their next pause.
    std::atomic<bool> _ending{false};
    // Held by every job on the worker thread; uncontended, as they run one at
    // a time there.
    std::mutex _work_lock;

    // The GUI thread's view.
    bool _running = false;
    bool _busy = false;
    bool _closing = false;
    bool _closed = false;
    std::optional<protocol::MsgConfig> _baseline;

    QThread _thread;
    threads::ThreadMailbox* _gui_mailbox = nullptr;  // a child, on the GUI thread
    std::unique_ptr<threads::ThreadMailbox> _worker_mailbox;
};

}  // namespace halvex::app
