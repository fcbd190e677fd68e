#ifdef HALVEX_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

#include "can/drivers/adapter_drivers.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#ifdef HALVEX_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    halvex::can::register_adapter_drivers();
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
#ifdef _WIN32
    // As the program ends on Windows: once Qt's threads are killed by
    // ExitProcess, the C++ runtime's detach code can wait for ever.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    return status;
}
