#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "can/adapter_drivers.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    halvex::can::register_adapter_drivers();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
