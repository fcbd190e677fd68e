// The window's start-up turns Qt's regular-expression JIT off to save memory,
// but a user who set QT_ENABLE_REGEXP_JIT keeps their choice.
#include <gtest/gtest.h>

#include <optional>

#include <QByteArray>
#include <QtGlobal>

#include "app/platform/startup_memory.hpp"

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

}  // namespace
