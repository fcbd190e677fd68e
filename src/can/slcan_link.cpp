#include "can/slcan_link.hpp"

#include <QMetaObject>

#include "core/errors.hpp"

namespace halvex::can {

void SlcanLink::enqueue(const std::string& bytes) {
    std::scoped_lock lock(mutex_);
    if (failure_) {
        throw SerialPortError(*failure_);
    }
    if (closing_ || context_ == nullptr) {
        throw CanError("The SLCAN bus on '" + channel_ + "' is shut down.");
    }
    outgoing_ += bytes;
    if (!drain_posted_) {
        drain_posted_ = true;
        post(drain_);
    }
}

bool SlcanLink::begin_close() {
    std::scoped_lock lock(mutex_);
    if (closing_) {
        return false;
    }
    closing_ = true;
    if (context_ != nullptr) {
        post(close_);
    }
    return true;
}

slcan::ReaderCounts SlcanLink::counts() const {
    std::scoped_lock lock(mutex_);
    return counts_;
}

void SlcanLink::attach(QObject* context, std::function<void()> drain, std::function<void()> close) {
    std::scoped_lock lock(mutex_);
    context_ = context;
    drain_ = std::move(drain);
    close_ = std::move(close);
}

void SlcanLink::detach() {
    std::scoped_lock lock(mutex_);
    context_ = nullptr;
    drain_ = nullptr;
    close_ = nullptr;
}

std::string SlcanLink::take_outgoing() {
    std::scoped_lock lock(mutex_);
    drain_posted_ = false;
    return std::exchange(outgoing_, {});
}

void SlcanLink::record_failure(const std::string& text) {
    std::scoped_lock lock(mutex_);
    if (!closing_ && !failure_) {
        failure_ = text;
    }
}

std::optional<std::string> SlcanLink::failure() const {
    std::scoped_lock lock(mutex_);
    return failure_;
}

void SlcanLink::update_counts(const slcan::ReaderCounts& counts) {
    std::scoped_lock lock(mutex_);
    counts_ = counts;
}

// Called with the lock held, so that the context cannot be detached and
// destroyed between the check and the post.
void SlcanLink::post(const std::function<void()>& job) {
    QMetaObject::invokeMethod(context_, job, Qt::QueuedConnection);
}

}  // namespace halvex::can
