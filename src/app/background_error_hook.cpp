#include "app/background_error_hook.hpp"

#include <mutex>
#include <string_view>
#include <utility>

#include <QMetaObject>

#include "core/errors.hpp"
#include "core/failure_hook.hpp"

namespace halvex::app {

namespace {

struct HookState {
    std::mutex lock;
    FailureHandler previous;
    QObject* context = nullptr;
    const std::atomic<bool>* connected = nullptr;
    std::function<void()> on_link_lost;
};

// Deliberately leaked: threads that outlive main() may still report.
HookState& hook_state() {
    static auto* state = new HookState;
    return *state;
}

// Runs on the failing thread. The receiver is detached under the same lock
// before it is destroyed, so the queued call is made to a living object, and
// Qt drops it if the object goes away before it runs.
bool queue_disconnect(const std::exception_ptr& failure) {
    HookState& state = hook_state();
    std::scoped_lock guard(state.lock);
    if (state.context == nullptr || !state.connected->load() || !is_link_failure(failure)) {
        return false;
    }
    QMetaObject::invokeMethod(state.context, state.on_link_lost, Qt::QueuedConnection);
    return true;
}

void on_background_failure(std::exception_ptr failure, std::string_view thread_name) {
    if (queue_disconnect(failure)) {
        return;
    }
    FailureHandler previous;
    {
        HookState& state = hook_state();
        std::scoped_lock guard(state.lock);
        previous = state.previous;
    }
    if (previous) {
        previous(std::move(failure), thread_name);
    }
}

}  // namespace

bool is_link_failure(const std::exception_ptr& failure) noexcept { return halvex::is_link_failure(failure); }

void attach_background_error_hook(QObject& context, const std::atomic<bool>& connected,
                                  std::function<void()> on_link_lost) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Held across the swap so that a failure arriving meanwhile finds the
        // previous handler in place.
        HookState& state = hook_state();
        std::scoped_lock guard(state.lock);
        state.previous = set_failure_handler(on_background_failure);
    });
    HookState& state = hook_state();
    std::scoped_lock guard(state.lock);
    state.context = &context;
    state.connected = &connected;
    state.on_link_lost = std::move(on_link_lost);
}

void detach_background_error_hook(const QObject& context) {
    HookState& state = hook_state();
    std::scoped_lock guard(state.lock);
    if (state.context == &context) {
        state.context = nullptr;
        state.connected = nullptr;
        state.on_link_lost = nullptr;
    }
}

}  // namespace halvex::app
