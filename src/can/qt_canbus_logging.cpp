/*
 * Turns off debug and info messages for logging categories whose names start with "qt.canbus". The
 * filter it replaces runs first, so these settings have the last word.
 */
#include "can/qt_canbus_logging.hpp"

#include <cstring>

#include <QLoggingCategory>
#include <QtGlobal>

namespace halvex::can {
namespace {

QLoggingCategory::CategoryFilter previous_filter = nullptr;

void filter(QLoggingCategory* category) {
    if (previous_filter != nullptr) {
        previous_filter(category);
    }
    if (std::strncmp(category->categoryName(), "qt.canbus", std::strlen("qt.canbus")) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

}  // namespace

void quieten_qt_canbus_logging() {
    // Rules set in the environment take precedence: no filter is installed then.
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        return;
    }
    previous_filter = QLoggingCategory::installFilter(filter);
}

}  // namespace halvex::can
