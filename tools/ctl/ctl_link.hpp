// One connection for one command: the access point, whose claim wait wakes on
// the state change; the device session, whose pauses between looks at the
// receive buffer end as soon as a settings message arrives; and the failure
// hook, which notes a link that a background thread found broken.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>

#include "core/failure_hook.hpp"
#include "protocol/access_point/testpoint_can.hpp"
#include "protocol/session/device_session.hpp"

namespace halvex::ctl {

class CtlLink {
public:
    // timeout_s bounds each wait for an answer.
    CtlLink(std::shared_ptr<spdlog::logger> logger, double timeout_s);
    ~CtlLink();
    CtlLink(const CtlLink&) = delete;
    CtlLink& operator=(const CtlLink&) = delete;

    // Opens the adapter and claims the address; false, after logging why,
    // when either failed.
    bool open(const std::string& interface, const std::string& channel);
    [[nodiscard]] protocol::DeviceSession& session() { return _session; }
    // The nodes heard since the link opened; none before it opened.
    [[nodiscard]] std::vector<protocol::HeardNode> heard_nodes() const {
        return _access_point ? _access_point->heard_nodes() : std::vector<protocol::HeardNode>{};
    }
    // A send or a fetch failed, or a thread of the CAN layer or the stack
    // ended with a link failure.
    [[nodiscard]] bool lost() const;

private:
    void _pause(std::chrono::milliseconds interval, const protocol::ArrivalWait& arrival);

    std::shared_ptr<spdlog::logger> _logger;
    // Shared with the failure handler, which may run after this object is gone.
    std::shared_ptr<std::atomic<bool>> _hook_saw_loss = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<FailureHandler> _previous_handler = std::make_shared<FailureHandler>();
    std::shared_ptr<protocol::TestPointCan> _access_point;
    protocol::DeviceSession _session;
};

}  // namespace halvex::ctl
