// Other nodes on the simulated bus: one that holds the host's address with a
// NAME that wins every contest for it, and one that floods the bus with
// broadcasts unrelated to the fan controller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "j1939/controller_application.hpp"
#include "j1939/ecu.hpp"

namespace halvex::sim {

// A controller application of its own on the bus; leaves on destruction.
class BusNode {
public:
    // The subscriber, when given, hears the node's messages from before its claim on.
    BusNode(const std::string& bus_channel, j1939::Name name, std::uint8_t address,
            j1939::ControllerApplication::Subscriber subscriber = {});
    ~BusNode();
    BusNode(const BusNode&) = delete;
    BusNode& operator=(const BusNode&) = delete;

    [[nodiscard]] bool holds_address() const { return _ca->state() == j1939::CaState::NORMAL; }
    [[nodiscard]] j1939::ControllerApplication& application() { return *_ca; }
    void leave();

private:
    std::shared_ptr<j1939::ControllerApplication> _ca;
    j1939::Ecu _ecu;
};

// Address 176 with industry group 0: lower than the host's NAME (industry
// group 5), so it wins the J1939-81 contest and keeps the address.
[[nodiscard]] std::unique_ptr<BusNode> make_competitor(const std::string& bus_channel);

// Broadcasts a cycle of engine-data groups from its own address at a steady rate.
class Flooder {
public:
    static constexpr std::uint8_t ADDRESS = 0x21;

    Flooder(const std::string& bus_channel, double rate_hz);
    ~Flooder();
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

    [[nodiscard]] bool holds_address() const { return _node.holds_address(); }
    void stop();

private:
    void run();

    BusNode _node;
    const std::chrono::nanoseconds _period;
    std::mutex _lock;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace halvex::sim
