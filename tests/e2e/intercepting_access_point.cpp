/*
 * Forwards each overridden operation to the real access point and runs the test's hook before or
 * after it. The hooks are shared with the test and looked up on every call, so a test can connect
 * undisturbed and set them afterwards.
 */
#include "e2e/intercepting_access_point.hpp"

#include <utility>

namespace halvex::app::test {

InterceptingAccessPoint::InterceptingAccessPoint(const std::string& interface, const std::string& channel,
                                                 std::shared_ptr<AccessPointHooks> hooks)
    : TestPointCan(interface, channel), _hooks(std::move(hooks)) {}

void InterceptingAccessPoint::stop() {
    // A hook that blocks here holds back the real shutdown until it returns.
    if (_hooks->before_stop) {
        _hooks->before_stop();
    }
    TestPointCan::stop();
}

std::vector<protocol::RxCanMessage> InterceptingAccessPoint::get_rx_messages_after(protocol::RxCursor& cursor) const {
    std::vector<protocol::RxCanMessage> messages = TestPointCan::get_rx_messages_after(cursor);
    if (_hooks->on_fetch) {
        _hooks->on_fetch(messages);
    }
    return messages;
}

void InterceptingAccessPoint::send_message(std::uint32_t pgn, std::span<const std::uint8_t> data,
                                           std::uint8_t priority) {
    // If this hook throws, the message is never sent and the caller sees the exception as a failed
    // send.
    if (_hooks->before_send) {
        _hooks->before_send();
    }
    TestPointCan::send_message(pgn, data, priority);
    if (_hooks->after_send) {
        _hooks->after_send();
    }
}

void InterceptingAccessPoint::send_pgn_request(std::uint64_t pgn, std::uint8_t dest) {
    TestPointCan::send_pgn_request(pgn, dest);
    if (_hooks->after_request) {
        _hooks->after_request();
    }
}

AccessPointFactory intercepting_factory(std::shared_ptr<AccessPointHooks> hooks) {
    return [hooks = std::move(hooks)](const std::string& interface, const std::string& channel) {
        // The hooks pointer is copied, so all access points of one factory share the same hooks.
        return std::make_shared<InterceptingAccessPoint>(interface, channel, hooks);
    };
}

}  // namespace halvex::app::test
