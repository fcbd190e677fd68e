// A shown main window whose port list comes from the test.
#pragma once

#include <memory>
#include <vector>

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/command_wait.hpp"
#include "app/window/config_window.hpp"

namespace halvex::app::test {

// Moves the picker to the choice with the given text by arrow keys, the way
// a user does on a focused drop-down list.
inline void choose_by_keys(QComboBox& picker, const QString& text) {
    const int target = picker.findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    picker.setFocus();
    while (picker.currentIndex() != target) {
        const int before = picker.currentIndex();
        QTest::keyClick(&picker, picker.currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(picker.currentIndex(), before) << "picker does not react";
    }
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<ConfigWindow>([this] { return ports; }, open_access_point,
                                                [this] { return bus_channels; });
        window->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    }

    static void choose(QComboBox& picker, const QString& text) { choose_by_keys(picker, text); }

    std::vector<console::PortInfo> ports;
    std::vector<can::BusChannelInfo> bus_channels;
    std::unique_ptr<ConfigWindow> window;
};

}  // namespace halvex::app::test
