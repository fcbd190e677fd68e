#include "app/platform/startup_memory.hpp"

#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace halvex::app {

namespace {

// A child of the window, so it goes with it; ends itself after its work.
// It watches every paint of the application rather than the window's own:
// a window that its children cover whole (the scroll area) is not painted
// itself on every platform, only they are.
class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget& window, std::function<void()> work)
        : QObject(&window), _window(window), _work(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The receiver first: an event posted from another thread (a mailbox's
        // wake-up) is then never looked at here, as nothing of ours may touch
        // what Qt hands over under its own lock.
        if (!_seen && paints_the_window(watched) && event->type() == QEvent::Paint) {
            _seen = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // After the paint has finished (and freed its scratch memory).
            QTimer::singleShot(0, parent(), std::move(_work));
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    [[nodiscard]] bool paints_the_window(QObject* watched) const {
        const auto* widget = qobject_cast<QWidget*>(watched);
        return widget != nullptr && widget->window() == &_window;
    }

    QWidget& _window;
    std::function<void()> _work;
    bool _seen = false;
};

}  // namespace

void share_one_allocator_arena() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void interpret_regular_expressions() {
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) {
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    }
}

void release_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void release_freed_memory_after_first_paint(QWidget& window) {
    run_after_first_paint(window, [] { release_freed_memory(); });
}

void run_after_first_paint(QWidget& window, std::function<void()> work) {
    new FirstPaintWatcher(window, std::move(work));
}

}  // namespace halvex::app
