/*
 * Puts further nodes on the simulated bus. Constructing one connects it and starts its address
 * claim; leaving stops the application first and disconnects afterwards. The flooder owns such a
 * node together with a thread that sends at a fixed period while the address is held. Its stop()
 * sets a flag under the lock, wakes the thread and joins it, and the destructor does this before
 * the node goes away.
 */
#include "bus_nodes.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "core/failure_hook.hpp"
#include "j1939/wire.hpp"

namespace halvex::sim {

namespace {

constexpr std::uint8_t HOST_ADDRESS = 176;
constexpr std::uint8_t BROADCAST_PRIORITY = 6;

// Groups a busy vehicle bus carries anyway: EEC1, engine temperature, vehicle speed.
constexpr std::array<std::uint32_t, 3> FLOOD_GROUPS{61444, 65262, 65265};

}  // namespace

BusNode::BusNode(const std::string& bus_channel, j1939::Name name, std::uint8_t address,
                 j1939::ControllerApplication::Subscriber subscriber)
    : _ca(std::make_shared<j1939::ControllerApplication>(name, address)) {
    _ecu.connect("virtual", bus_channel, 250000);
    _ecu.add_ca(_ca);
    if (subscriber) {
        _ca->subscribe(std::move(subscriber));
    }
    _ca->start();
}

BusNode::~BusNode() { leave(); }

void BusNode::leave() {
    // The destructor comes through here, so an exception from stop() must not escape, and the
    // disconnect has to follow even then.
    try {
        _ca->stop();
    } catch (...) {
    }
    _ecu.disconnect();
}

std::unique_ptr<BusNode> make_competitor(const std::string& bus_channel) {
    const j1939::Name name{
        .industry_group = 0, .vehicle_system = 1, .function = 1, .manufacturer_code = 1, .identity_number = 7};
    return std::make_unique<BusNode>(bus_channel, name, HOST_ADDRESS);
}

namespace {

// An engine (function 0) of the on-highway industry group.
constexpr j1939::Name FLOODER_NAME{.industry_group = 1, .function = 0, .manufacturer_code = 2, .identity_number = 0x21};

}  // namespace

Flooder::Flooder(const std::string& bus_channel, double rate_hz)
    : _node(bus_channel, FLOODER_NAME, ADDRESS),
      _period(std::chrono::nanoseconds(static_cast<long long>(1e9 / rate_hz))),
      _thread([this] { run_reporting_failures("sim-flood", [this] { run(); }); }) {}

Flooder::~Flooder() { stop(); }

void Flooder::stop() {
    {
        std::scoped_lock lock(_lock);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

void Flooder::run() {
    std::array<std::uint8_t, 8> data{};
    auto next = std::chrono::steady_clock::now();
    for (std::uint32_t count = 0;; ++count) {
        {
            std::unique_lock lock(_lock);
            // True means a stop was requested; reaching the due time yields false and the loop
            // goes on to send.
            if (_wake.wait_until(lock, next, [this] { return _stopping; })) {
                return;
            }
        }
        // Counting from the previous due time, not from now, keeps late sends from lowering the
        // average rate: 100 Hz gives steps of 10,000,000 ns.
        next += _period;
        if (!_node.holds_address()) {
            continue;
        }
        const std::uint32_t pgn = FLOOD_GROUPS[count % FLOOD_GROUPS.size()];
        j1939::write_little_endian(count, std::span(data).first(2));
        _node.application().send(pgn, j1939::GLOBAL_ADDRESS, BROADCAST_PRIORITY, data);
    }
}

}  // namespace halvex::sim
