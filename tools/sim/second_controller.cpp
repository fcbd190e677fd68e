/*
 * Runs a fan controller that competes with the main one: it refuses writes as busy and broadcasts
 * its own record from a thread of its own. The constructor joins the bus before starting the
 * thread, and the destructor ends the thread before leaving the bus, so a broadcast never runs
 * outside that span.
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
    using namespace protocol;
    return encoded({.config_status = MsgConfigStatus::STATUS_OK,
                    .control_motor_type = ControlMotorType::DC,
                    .control_input = ControlInput::PWM,
                    .control_temp_preset = ControlTemperaturePreset::TEMP_140_190,
                    .control_fuse_setting = ControlFuseSetting::AMPS_30_1,
                    .control_bldc_1_setting = ControlBldcSetting::OFF,
                    .control_bldc_2_setting = ControlBldcSetting::OFF,
                    .control_relay_setting = ControlRelaySetting::DRIVE_NEGATIVE,
                    .control_pwm_in_polarity = ControlPwmInPolarity::INVERTED,
                    .control_analog_in_characteristic =
                        ControlAnalogInCharacteristic({{0, 50}, {1000, 50}, {2000, 50}, {3000, 50}, {5000, 50}})});
}

SecondController::SecondController(const std::string& bus_channel)
    : _controller(AnswerTransport::BAM, Fault::WRITE_BUSY, {}, SECOND_CONTROLLER_ADDRESS,
                  second_controller_settings()) {
    _controller.join(bus_channel);
    _thread = std::thread([this] { run_reporting_failures("sim-second-controller", [this] { run(); }); });
}

SecondController::~SecondController() {
    {
        // Set under the lock, so that the thread cannot test the flag, miss the notification and
        // then sleep out its wait.
        std::scoped_lock lock(_lock);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
    _controller.leave();
}

void SecondController::run() {
    // The first deadline is already due, so the first broadcast goes out without a wait.
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(_lock);
            if (_wake.wait_until(lock, next, [this] { return _stopping; })) {
                return;
            }
        }
        // Counted from the last deadline and not from now, so that sending time does not add up:
        // 0, 250, 500 ms.
        next += BROADCAST_PERIOD;
        _controller.broadcast_settings();
    }
}

}  // namespace halvex::sim
