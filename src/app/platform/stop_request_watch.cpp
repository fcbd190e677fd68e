#include "app/platform/stop_request_watch.hpp"

#include <memory>

#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QSessionManager>
#include <QSocketNotifier>

#include "core/stop_signals.hpp"

namespace halvex::app {

namespace {

// The first request closes the window; later ones (a second Ctrl+C, the
// session's end after a signal) must not log "Quit" again while the first
// close is still under way. Runs on the window's thread only.
class CloseOnce {
public:
    explicit CloseOnce(QWidget& window) : _window(window) {}
    void operator()() const {
        if (!*_asked) {
            *_asked = true;
            _window.close();
        }
    }

private:
    QWidget& _window;
    std::shared_ptr<bool> _asked = std::make_shared<bool>(false);
};

// POSIX: the handler's pipe, watched by the event loop. A request made
// before this is still in the pipe and fires at once.
void watch_stop_descriptor(QWidget& window, const CloseOnce& close) {
    const int descriptor = stop_request_descriptor();
    if (descriptor < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(descriptor), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [close] {
        drain_stop_requests();
        close();
    });
}

// Windows: the console's handler thread may not touch the window, so it
// queues the close; it is told no more once the window is gone.
void listen_for_stop_requests(QWidget& window, const CloseOnce& close) {
    set_stop_listener([&window, close] { QMetaObject::invokeMethod(&window, close, Qt::QueuedConnection); });
    QObject::connect(&window, &QObject::destroyed, [] { set_stop_listener(nullptr); });
#ifdef _WIN32
    if (stop_signal() != 0) {
        QMetaObject::invokeMethod(&window, close, Qt::QueuedConnection);
    }
#endif
}

}  // namespace

void close_on_stop_requests(QWidget& window) {
    (void)install_stop_handlers();
    const CloseOnce close(window);
    watch_stop_descriptor(window, close);
    listen_for_stop_requests(window, close);
    // The end of the user's session asks every program to save its data; this
    // one has none, and ends its connection rather than be cut off with it open.
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &window, [close](QSessionManager&) { close(); });
}

}  // namespace halvex::app
