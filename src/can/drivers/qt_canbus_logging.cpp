#include "can/drivers/qt_canbus_logging.hpp"

#include <atomic>
#include <cstring>

#include <QLoggingCategory>
#include <QtGlobal>

namespace halvex::can {
namespace {

// Qt calls the filter under its own lock, for categories made on any thread;
// that lock orders nothing of ours, so the previous filter is kept atomic.
std::atomic<QLoggingCategory::CategoryFilter> previous_filter{nullptr};

void filter(QLoggingCategory* category) {
    if (const auto previous = previous_filter.load()) {
        previous(category);
    }
    if (std::strncmp(category->categoryName(), "qt.canbus", std::strlen("qt.canbus")) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

}  // namespace

void quieten_qt_canbus_logging() {
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        return;
    }
    previous_filter = QLoggingCategory::installFilter(filter);
}

}  // namespace halvex::can
