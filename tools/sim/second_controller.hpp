// A second fan controller on the same vehicle bus, at address 129: it holds a
// record of its own, broadcasts it unasked every quarter second and answers
// every write with "busy". A host that took any node's settings group for the
// controller's answer would show its record, or report its busy status.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "fan_controller.hpp"

namespace halvex::sim {

// DC motor, PWM input, 140-190 °F, 30.1 A, both BLDC outputs off, relay driving
// negative, inverted polarity, a flat characteristic: unlike the controller's.
[[nodiscard]] SettingsRecord second_controller_settings();

class SecondController {
public:
    explicit SecondController(const std::string& bus_channel);
    ~SecondController();
    SecondController(const SecondController&) = delete;
    SecondController& operator=(const SecondController&) = delete;

    [[nodiscard]] bool holds_address() const { return _controller.holds_address(); }

private:
    void run();

    FanController _controller;
    std::mutex _lock;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace halvex::sim
