// The process-wide hook through which a failure that ends a background thread
// of the CAN layer or the J1939 stack reaches the window: a lost link while
// connected becomes a disconnect, run on the GUI thread; everything else keeps
// the handling that was in place before.
#pragma once

#include <atomic>
#include <exception>
#include <functional>

#include <QObject>

namespace halvex::app {

// The CAN layer's, the serial port's and the operating system's own errors:
// the adapter is gone or unusable.
[[nodiscard]] bool is_link_failure(const std::exception_ptr& failure) noexcept;

// Installs the hook on the first call of the process (remembering the handler
// it replaces) and makes context the receiver of lost links: while connected
// is true, a link failure queues on_link_lost onto context's thread. A later
// call replaces the receiver, never the hook.
void attach_background_error_hook(QObject& context, const std::atomic<bool>& connected,
                                  std::function<void()> on_link_lost);

// Stops sending failures to context; they go to the previous handling.
// Safe to call for a context that is not attached.
void detach_background_error_hook(const QObject& context);

}  // namespace halvex::app
