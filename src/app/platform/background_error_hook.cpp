#include "app/platform/background_error_hook.hpp"

#include <mutex>
#include <string_view>
#include <utility>

#include "can/bus/link_origin.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"
#include "threads/thread_mailbox.hpp"

namespace halvex::app {

namespace {

struct HookState {
    std::mutex lock;
    FailureHandler previous;
    QObject* context = nullptr;
    threads::ThreadMailbox* mailbox = nullptr;  // a child of the context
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
// Qt drops it if the object goes away before it runs. A thread of a link that
// a newer connection has replaced (a node whose stop is still under way)
// speaks for that old link only: the connection open now is not its own.
bool queue_disconnect(const std::exception_ptr& failure) {
    if (can::is_superseded(can::thread_link())) {
        return false;
    }
    HookState& state = hook_state();
    std::scoped_lock guard(state.lock);
    if (state.context == nullptr || !state.connected->load() || !is_link_failure(failure)) {
        return false;
    }
    state.mailbox->post(state.on_link_lost);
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
    state.mailbox = new threads::ThreadMailbox(&context);
    state.connected = &connected;
    state.on_link_lost = std::move(on_link_lost);
}

void detach_background_error_hook(const QObject& context) {
    HookState& state = hook_state();
    std::scoped_lock guard(state.lock);
    if (state.context == &context) {
        state.context = nullptr;
        state.mailbox = nullptr;
        state.connected = nullptr;
        state.on_link_lost = nullptr;
    }
}

}  // namespace halvex::app
