/*
 * Runs a FanController with its own address and record, and a thread that makes it broadcast that
 * record periodically. The constructor joins the bus before the thread starts, and the destructor
 * joins the thread before the controller leaves, so no broadcast runs outside that span.
 */
#include "second_controller.hpp"

#include <chrono>

#include "core/failure_hook.hpp"

namespace halvex::sim {
namespace {

// A BAM of the record takes about 200 ms; one every 250 ms keeps the group
// on the bus almost all the time.
constexpr std::chrono::milliseconds BROADCAST_PERIOD{250};

}  // namespace

SettingsRecord second_controller_settings() {
    return {0x73, 0xA6, 0x00, 0x00, 0x00, 0x02, 0x04, 0x05, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x32, 0x00,
            0xE8, 0x03, 0x32, 0x00, 0xD0, 0x07, 0x32, 0x00, 0xB8, 0x0B, 0x32, 0x00, 0x88, 0x13, 0x32, 0x00};
}

SecondController::SecondController(const std::string& bus_channel)
    : _controller(AnswerTransport::BAM, Fault::WRITE_BUSY, {}, SECOND_CONTROLLER_ADDRESS,
                  second_controller_settings()) {
    _controller.join(bus_channel);
    _thread = std::thread([this] { run_reporting_failures("sim-second-controller", [this] { run(); }); });
}

SecondController::~SecondController() {
    {
        std::scoped_lock lock(_lock);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
    _controller.leave();
}

void SecondController::run() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(_lock);
            // False means the deadline passed without a stop, so a broadcast is due; the first is
            // due at once.
            if (_wake.wait_until(lock, next, [this] { return _stopping; })) {
                return;
            }
        }
        // Counting from the previous deadline, not from now, keeps delays from adding up.
        next += BROADCAST_PERIOD;
        _controller.broadcast_settings();
    }
}

}  // namespace halvex::sim
