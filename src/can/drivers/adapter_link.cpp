#include "can/drivers/adapter_link.hpp"

#include <utility>

#include "core/errors.hpp"
#include "threads/thread_mailbox.hpp"

namespace halvex::can {

void AdapterLink::enqueue(const CanFrame& frame, std::function<void()> written) {
    std::scoped_lock lock(_mutex);
    if (_failure) {
        std::rethrow_exception(_failure);
    }
    if (_closing || _mailbox == nullptr) {
        throw CanError("The " + _bus_name + " is shut down.");
    }
    _outgoing.push_back({frame, std::move(written)});
    if (!_drain_posted) {
        _drain_posted = true;
        post(_drain);
    }
}

bool AdapterLink::begin_close() {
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

std::exception_ptr AdapterLink::failure() const {
    std::scoped_lock lock(_mutex);
    return _failure;
}

bool AdapterLink::closing() const {
    std::scoped_lock lock(_mutex);
    return _closing;
}

void AdapterLink::attach(QObject* context, std::function<void()> drain, std::function<void()> close) {
    std::scoped_lock lock(_mutex);
    // A child of the context: it lives on the context's thread and goes with it.
    _mailbox = new threads::ThreadMailbox(context);
    _drain = std::move(drain);
    _close = std::move(close);
    if (_closing) {
        post(_close);
    }
}

void AdapterLink::detach() {
    std::scoped_lock lock(_mutex);
    _mailbox = nullptr;
    _drain = nullptr;
    _close = nullptr;
}

std::vector<OutgoingFrame> AdapterLink::take_outgoing() {
    std::scoped_lock lock(_mutex);
    _drain_posted = false;
    return std::exchange(_outgoing, {});
}

void AdapterLink::record_failure(std::exception_ptr failure) {
    std::scoped_lock lock(_mutex);
    if (!_closing && !_failure) {
        _failure = std::move(failure);
    }
}

// Called with the lock held, so that the context (and its mailbox) cannot be
// detached and destroyed between the check and the post.
void AdapterLink::post(const std::function<void()>& job) { _mailbox->post(job); }

}  // namespace halvex::can
