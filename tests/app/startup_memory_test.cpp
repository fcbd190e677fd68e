// The window's start-up turns Qt's regular-expression JIT off to save memory,
// but a user who set QT_ENABLE_REGEXP_JIT keeps their choice; the work that
// waits for the first paint runs once the window is painted.
#include <gtest/gtest.h>

#include <optional>

#include <QByteArray>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QtGlobal>

#include "app/platform/startup_memory.hpp"
#include "support/wait_until.hpp"

namespace {

constexpr const char* JIT_SETTING = "QT_ENABLE_REGEXP_JIT";

// The variable as it was, put back after the test.
class JitSetting : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet(JIT_SETTING)) {
            _saved = qgetenv(JIT_SETTING);
        }
    }
    void TearDown() override {
        if (_saved) {
            qputenv(JIT_SETTING, *_saved);
        } else {
            qunsetenv(JIT_SETTING);
        }
    }

private:
    std::optional<QByteArray> _saved;
};

TEST_F(JitSetting, UnsetItIsTurnedOff) {
    qunsetenv(JIT_SETTING);
    halvex::app::interpret_regular_expressions();
    EXPECT_EQ(qgetenv(JIT_SETTING), QByteArray("0"));
}

TEST_F(JitSetting, TheUsersOwnSettingStays) {
    qputenv(JIT_SETTING, "1");
    halvex::app::interpret_regular_expressions();
    EXPECT_EQ(qgetenv(JIT_SETTING), QByteArray("1"));
}

// The window's own area is all children (the scroll area), which is painted
// on some platforms where the window itself is not.
TEST(FirstPaint, WorkRunsOnceAWindowThatItsChildrenCoverIsPainted) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* cover = new QWidget(&window);
    cover->setAttribute(Qt::WA_OpaquePaintEvent);
    cover->setAutoFillBackground(true);
    layout->addWidget(cover);
    int runs = 0;
    halvex::app::run_after_first_paint(window, [&runs] { ++runs; });
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(halvex::testing::wait_until([&runs] {
        QCoreApplication::processEvents();
        return runs > 0;
    })) << "the work never ran";
    window.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

}  // namespace
