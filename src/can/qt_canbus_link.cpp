#include "can/qt_canbus_link.hpp"

#include <utility>

#include "can/thread_mailbox.hpp"
#include "core/errors.hpp"

namespace halvex::can {

void QtCanBusLink::enqueue(const CanFrame& frame) {
    std::scoped_lock lock(_mutex);
    if (_failure) {
        throw CanError(*_failure);
    }
    if (_closing || _mailbox == nullptr) {
        throw CanError("The CAN bus on " + label() + " is shut down.");
    }
    _outgoing.push_back(frame);
    if (!_drain_posted) {
        _drain_posted = true;
        post(_drain);
    }
}

bool QtCanBusLink::begin_close() {
    std::scoped_lock lock(_mutex);
    if (_closing) {
        return false;
    }
    _closing = true;
    if (_mailbox != nullptr) {
        post(_close);
    }
    return true;
}

QtCanBusCounts QtCanBusLink::counts() const {
    std::scoped_lock lock(_mutex);
    return _counts;
}

void QtCanBusLink::attach(QObject* context, std::function<void()> drain, std::function<void()> close) {
    std::scoped_lock lock(_mutex);
    // A child of the context: it lives on the context's thread and goes with it.
    _mailbox = new ThreadMailbox(context);
    _drain = std::move(drain);
    _close = std::move(close);
}

void QtCanBusLink::detach() {
    std::scoped_lock lock(_mutex);
    _mailbox = nullptr;
    _drain = nullptr;
    _close = nullptr;
}

std::vector<CanFrame> QtCanBusLink::take_outgoing() {
    std::scoped_lock lock(_mutex);
    _drain_posted = false;
    return std::exchange(_outgoing, {});
}

void QtCanBusLink::record_failure(const std::string& text) {
    std::scoped_lock lock(_mutex);
    if (!_closing && !_failure) {
        _failure = text;
    }
}

std::optional<std::string> QtCanBusLink::failure() const {
    std::scoped_lock lock(_mutex);
    return _failure;
}

bool QtCanBusLink::closing() const {
    std::scoped_lock lock(_mutex);
    return _closing;
}

void QtCanBusLink::update_counts(const QtCanBusCounts& counts) {
    std::scoped_lock lock(_mutex);
    _counts = counts;
}

// Called with the lock held, so that the context (and its mailbox) cannot be
// detached and destroyed between the check and the post.
void QtCanBusLink::post(const std::function<void()>& job) { _mailbox->post(job); }

}  // namespace halvex::can
