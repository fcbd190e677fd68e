#include "can/slcan_link.hpp"

#include "can/thread_mailbox.hpp"
#include "core/errors.hpp"

namespace halvex::can {

void SlcanLink::enqueue(const std::string& bytes, std::function<void()> written) {
    std::scoped_lock lock(_mutex);
    if (_failure) {
        std::rethrow_exception(_failure);
    }
    if (_closing || _mailbox == nullptr) {
        throw CanError("The SLCAN bus on '" + _channel + "' is shut down.");
    }
    _outgoing.bytes += bytes;
    if (written) {
        _outgoing.written.emplace_back(_outgoing.bytes.size(), std::move(written));
    }
    if (!_drain_posted) {
        _drain_posted = true;
        post(_drain);
    }
}

bool SlcanLink::begin_close() {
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

slcan::ReaderCounts SlcanLink::counts() const {
    std::scoped_lock lock(_mutex);
    return _counts;
}

void SlcanLink::attach(QObject* context, std::function<void()> drain, std::function<void()> close) {
    std::scoped_lock lock(_mutex);
    // A child of the context: it lives on the context's thread and goes with it.
    _mailbox = new ThreadMailbox(context);
    _drain = std::move(drain);
    _close = std::move(close);
}

void SlcanLink::detach() {
    std::scoped_lock lock(_mutex);
    _mailbox = nullptr;
    _drain = nullptr;
    _close = nullptr;
}

SlcanLink::Outgoing SlcanLink::take_outgoing() {
    std::scoped_lock lock(_mutex);
    _drain_posted = false;
    return std::exchange(_outgoing, {});
}

void SlcanLink::record_failure(std::exception_ptr failure) {
    std::scoped_lock lock(_mutex);
    if (!_closing && !_failure) {
        _failure = std::move(failure);
    }
}

std::exception_ptr SlcanLink::failure() const {
    std::scoped_lock lock(_mutex);
    return _failure;
}

void SlcanLink::update_counts(const slcan::ReaderCounts& counts) {
    std::scoped_lock lock(_mutex);
    _counts = counts;
}

// Called with the lock held, so that the context (and its mailbox) cannot be
// detached and destroyed between the check and the post.
void SlcanLink::post(const std::function<void()>& job) { _mailbox->post(job); }

}  // namespace halvex::can
