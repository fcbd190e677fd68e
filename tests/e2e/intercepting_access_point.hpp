// A real access point on the simulated adapter whose operations a test can
// interrupt: a shutdown that hangs, a fetch or a send that fails, or an
// unplug right after a send.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/window/config_window.hpp"
#include "protocol/access_point/testpoint_can.hpp"

namespace halvex::app::test {

struct AccessPointHooks {
    // Each runs on the thread of the call it interrupts; empty ones do nothing.
    std::function<void()> before_stop;                                   // may block
    std::function<void(std::vector<protocol::RxCanMessage>&)> on_fetch;  // may edit or throw
    std::function<void()> before_send;                                   // may throw
    std::function<void()> after_send;
    std::function<void()> after_request;
};

class InterceptingAccessPoint final : public protocol::TestPointCan {
public:
    InterceptingAccessPoint(const std::string& interface, const std::string& channel,
                            std::shared_ptr<AccessPointHooks> hooks);

    void stop() override;
    [[nodiscard]] std::vector<protocol::RxCanMessage> get_rx_messages_after(protocol::RxCursor& cursor) const override;
    void send_message(std::uint32_t pgn, std::span<const std::uint8_t> data, std::uint8_t priority) override;
    void send_pgn_request(std::uint64_t pgn, std::uint8_t dest) override;

private:
    std::shared_ptr<AccessPointHooks> _hooks;
};

// START makes an InterceptingAccessPoint with these hooks.
[[nodiscard]] AccessPointFactory intercepting_factory(std::shared_ptr<AccessPointHooks> hooks);

}  // namespace halvex::app::test
