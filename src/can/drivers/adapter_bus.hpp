// The bus that every adapter driver shares: a worker thread of its own that
// runs a Qt event loop and owns the driver's session (its device); one
// ordered queue of frames that send() fills from any thread; closing once;
// the link's first failure and its number.
//
// The device is opened on the worker thread, as Qt wants a device used only
// on the thread that made it; the opening thread waits for the outcome, at
// most ADAPTER_OPEN_TIMEOUT, and gets the opening's error. An opening that
// takes longer (a system open that never returns, as a Bluetooth serial port
// or a UART without hardware under Wine may) is given up: its worker is left
// to end by itself, holding all it uses, and closes the device at once if
// the opening ever ends. The process needs a QCoreApplication (or
// QApplication) object for the worker's event loop; its own loop need not
// run. Once the link fails, its worker thread ends with that error, which
// goes to the failure hook, once; send() then throws it at once and
// failure() returns it. The worker thread carries the link's number, so a
// failure of a link the program has since replaced is known as such.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "can/bus/bus.hpp"
#include "can/drivers/adapter_link.hpp"
#include "can/drivers/adapter_session.hpp"

namespace halvex::can {

class AdapterThread;

// The longest wait for an adapter to open: the device's open, its settings,
// the first commands. Long enough for a USB adapter that enumerates late,
// short enough that the user is not left looking at a busy window.
inline constexpr std::chrono::milliseconds ADAPTER_OPEN_TIMEOUT{5000};

class AdapterBus : public Bus {
public:
    ~AdapterBus() override;
    AdapterBus(const AdapterBus&) = delete;
    AdapterBus& operator=(const AdapterBus&) = delete;
    AdapterBus(AdapterBus&&) = delete;
    AdapterBus& operator=(AdapterBus&&) = delete;

    void send(const CanFrame& frame) override;
    // Written once the driver has handed the frame to the adapter's driver.
    bool send_reporting_written(const CanFrame& frame, std::function<void()> written) override;
    void set_receiver(Receiver receiver) override;
    // Sends what is queued, closes the device and joins the worker (bounded).
    void shutdown() override;
    [[nodiscard]] std::exception_ptr failure() const override;
    [[nodiscard]] LinkId link_id() const override;

    struct Names {
        std::string bus;          // "SLCAN bus on '/dev/ttyACM0'", for messages
        const char* thread;       // the worker thread's name
        const char* thread_role;  // "SLCAN port thread", for a thread left behind
    };
    // Makes the driver's session, on the worker thread.
    using SessionFactory = std::function<std::unique_ptr<AdapterSession>(std::shared_ptr<AdapterLink>)>;

protected:
    // Starts the worker, which makes and opens the session; returns once it
    // has opened. Throws the opening's error once the worker has ended,
    // CanError naming what the opening was doing when it took longer than
    // open_bound, or CanError without a Qt application object.
    AdapterBus(const Names& names, SessionFactory make_session,
               std::chrono::milliseconds open_bound = ADAPTER_OPEN_TIMEOUT);

private:
    void join();
    [[noreturn]] void give_up_opening(const Names& names, std::chrono::milliseconds open_bound);

    std::shared_ptr<AdapterLink> _link;
    std::string _late_warning;
    std::unique_ptr<AdapterThread> _thread;
};

}  // namespace halvex::can
