// What every adapter session does on its bus's worker thread around the
// device itself: the event loop, taking the link's queued frames and its
// closing, and ending the run with the link's first failure. A driver's
// session owns its device (a serial port, a Qt SerialBus device) and lives
// entirely on that thread.
#pragma once

#include <exception>
#include <memory>

#include <QEventLoop>

#include "can/drivers/adapter_link.hpp"

namespace halvex::can {

// How long closing may wait for the adapter's close command (or the last
// frames) to leave.
inline constexpr int CLOSE_FLUSH_TIMEOUT_MS = 500;

class AdapterSession {
public:
    explicit AdapterSession(std::shared_ptr<AdapterLink> link) : _link(std::move(link)) {}
    virtual ~AdapterSession() = default;
    AdapterSession(const AdapterSession&) = delete;
    AdapterSession& operator=(const AdapterSession&) = delete;
    AdapterSession(AdapterSession&&) = delete;
    AdapterSession& operator=(AdapterSession&&) = delete;

    // Opens the device and starts taking the link's work (take_work_on);
    // returns the error that ends the opening, in the driver's own kind
    // (SerialPortError, CanError), or none.
    virtual std::exception_ptr open() = 0;

    // Runs until the link is closed or fails, releases the device, then
    // throws the link's failure if there was one.
    void run();

protected:
    [[nodiscard]] AdapterLink& link() const { return *_link; }
    // From now on queued frames and closing reach drain() and close() on
    // context's thread, for as long as context lives.
    void take_work_on(QObject* context);
    // Keeps the link's first failure and ends the run.
    void fail(std::exception_ptr failure);
    void end_run() { _loop.quit(); }

private:
    // Sends what the link's queue holds.
    virtual void drain() = 0;
    // Sends what is queued, then ends the run, at once or once it has left.
    virtual void close() = 0;
    // Closes the device once the run is over.
    virtual void release() = 0;

    std::shared_ptr<AdapterLink> _link;
    QEventLoop _loop;
};

}  // namespace halvex::can
