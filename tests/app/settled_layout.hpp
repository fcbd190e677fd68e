// The window's layout gives way in steps (the logo's height, the Control
// row's wrapping, the scroll bars), each posted after the last. Waits until
// the window's content keeps its size for a while, within a bound that a
// loaded machine meets.
#pragma once

#include <QScrollArea>
#include <QSize>
#include <QTest>
#include <QWidget>

namespace halvex::app::test {

inline void wait_for_settled_layout(const QWidget& root) {
    constexpr int STEP_MS = 50, STEADY_STEPS = 3, MAX_STEPS = 200;
    const auto* scroll = root.findChild<QScrollArea*>(QStringLiteral("mainScroll"));
    const auto content = [&] { return scroll != nullptr ? scroll->widget()->size() : root.size(); };
    QSize last = content();
    for (int step = 0, steady = 0; step < MAX_STEPS && steady < STEADY_STEPS; ++step) {
        QTest::qWait(STEP_MS);
        steady = content() == last ? steady + 1 : 0;
        last = content();
    }
}

}  // namespace halvex::app::test
