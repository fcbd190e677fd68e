// An adapter bus whose opening waits at a gate that the test opens (or never
// does), standing in for a system open that does not return: a Bluetooth
// serial port, a UART without hardware under Wine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "can/drivers/adapter_bus.hpp"

namespace halvex::can::test {

// What the test and the bus's worker share; the worker may outlive the test.
struct OpeningGate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> released{false};

    // Lets the waiting opening go on.
    void let_open() { open.set_value(); }
};

inline constexpr const char* BLOCKING_OPEN_STEP = "opening the test device";

class BlockingOpenBus final : public AdapterBus {
public:
    BlockingOpenBus(const std::shared_ptr<OpeningGate>& gate, const std::string& channel,
                    std::chrono::milliseconds open_bound);
};

// Registers the adapter kind as opening through a gate that never opens,
// given up on after open_bound.
void register_blocking_kind(const std::string& kind, std::chrono::milliseconds open_bound);

}  // namespace halvex::can::test
