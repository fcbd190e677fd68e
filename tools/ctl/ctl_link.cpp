#include "ctl_link.hpp"

#include <exception>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "ctl_interruption.hpp"
#include "protocol/record/can_ctrl_data.hpp"

namespace halvex::ctl {

CtlLink::CtlLink(std::shared_ptr<spdlog::logger> logger, double timeout_s)
    : _logger(std::move(logger)),
      _session(
          _logger,
          [this] {
              // The session has logged the failure; the command ends with it.
              if (auto access_point = _session.release(protocol::SessionEnd::LINK_LOST)) {
                  _access_point = std::move(access_point);
              }
          },
          [this](std::chrono::milliseconds interval, const protocol::ArrivalWait& arrival) {
              _pause(interval, arrival);
          }) {
    _session.set_response_timeout(std::chrono::duration<double>(timeout_s));
    *_previous_handler = set_failure_handler(
        [saw = _hook_saw_loss, previous = _previous_handler](std::exception_ptr failure, std::string_view thread) {
            if (is_link_failure(failure)) {
                saw->store(true);
            } else if (*previous) {
                (*previous)(std::move(failure), thread);
            }
        });
}

CtlLink::~CtlLink() {
    (void)_session.release(protocol::SessionEnd::CLOSED);
    if (_access_point) {
        try {
            _access_point->stop();
        } catch (...) {
            // The link is gone already; there is nothing left to close.
        }
    }
    (void)set_failure_handler(*_previous_handler);
}

bool CtlLink::open(const std::string& interface, const std::string& channel) {
    HALVEX_LOG_INFO(_logger, "Opening {} adapter {}", interface, channel);
    try {
        _access_point =
            std::make_shared<protocol::TestPointCan>(interface, channel, std::nullopt, protocol::ClaimWait::EVENT);
    } catch (const std::exception& error) {
        HALVEX_LOG_ERROR(_logger, "Cannot open CAN interface: {}", error.what());
        return false;
    }
    _session.open(_access_point);
    HALVEX_LOG_INFO(_logger, "CAN interface opened");
    throw_if_stop_requested();  // one that came during the claim
    return true;
}

bool CtlLink::lost() const { return _hook_saw_loss->load() || _session.end() == protocol::SessionEnd::LINK_LOST; }

// A stop request, or a link that a background thread found broken, ends the
// wait at the next pause: no answer can come any more, or none is wanted.
// Otherwise the pause lasts until the next message arrives.
void CtlLink::_pause(std::chrono::milliseconds interval, const protocol::ArrivalWait& arrival) {
    throw_if_stop_requested();
    if (_hook_saw_loss->load()) {
        _session.set_response_timeout(std::chrono::duration<double>::zero());
        return;
    }
    (void)arrival(std::chrono::steady_clock::now() + interval);
}

}  // namespace halvex::ctl
