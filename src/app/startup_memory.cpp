#include "app/startup_memory.hpp"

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
class FirstPaintWatcher final : public QObject {
public:
    explicit FirstPaintWatcher(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint has finished and freed its scratch memory.
            QTimer::singleShot(0, [] { release_freed_memory(); });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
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

void release_freed_memory_after_first_paint(QWidget& window) { new FirstPaintWatcher(window); }

}  // namespace halvex::app
