// The process-wide hook: lost links while connected become a queued
// disconnect on the receiver's thread; everything else keeps the handling
// that was there before.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include "app/platform/background_error_hook.hpp"
#include "core/errors.hpp"
#include "core/failure_hook.hpp"

namespace halvex::app {
namespace {

class BackgroundErrorHookTest : public testing::Test {
protected:
    void SetUp() override {
        // The hook is installed once per process and keeps what it found;
        // what it found here forwards to this fixture's recorder.
        static std::once_flag previous_installed;
        std::call_once(previous_installed, [] {
            set_failure_handler([](std::exception_ptr failure, std::string_view) {
                forwarded_text() = describe_failure(failure);
                forwarded_count()++;
            });
        });
        forwarded_count() = 0;
        attach_background_error_hook(receiver, connected, [this] {
            disconnect_thread = std::this_thread::get_id();
            disconnects++;
        });
    }
    void TearDown() override { detach_background_error_hook(receiver); }

    static std::atomic<int>& forwarded_count() {
        static std::atomic<int> count{0};
        return count;
    }
    static std::string& forwarded_text() {
        static std::string text;
        return text;
    }

    // Reports from a thread of its own, as a lower layer's thread does, and
    // waits for it.
    static void fail_on_background_thread(std::exception_ptr failure) {
        std::thread([failure] { report_failure(failure, "test thread"); }).join();
    }

    // Runs queued calls for a while; a queued call that should arrive does so at once.
    static void process_events() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QObject receiver;
    std::atomic<bool> connected{true};
    int disconnects = 0;
    std::thread::id disconnect_thread;
};

TEST_F(BackgroundErrorHookTest, LinkFailuresWhileConnectedQueueOneDisconnectOnTheReceiversThread) {
    const std::exception_ptr failures[] = {
        std::make_exception_ptr(SerialPortError("port gone")),
        std::make_exception_ptr(CanError("bus gone")),
        std::make_exception_ptr(OsError("read failed", 5)),
    };
    int expected = 0;
    for (const auto& failure : failures) {
        fail_on_background_thread(failure);
        // Nothing runs until the receiver's thread processes events.
        EXPECT_EQ(disconnects, expected);
        process_events();
        EXPECT_EQ(disconnects, ++expected);
        EXPECT_EQ(disconnect_thread, std::this_thread::get_id());
    }
    EXPECT_EQ(forwarded_count(), 0);
}

TEST_F(BackgroundErrorHookTest, OtherFailuresAndFailuresWhileIdleKeepThePreviousHandling) {
    fail_on_background_thread(std::make_exception_ptr(InvalidValueError("bad value")));
    EXPECT_EQ(forwarded_count(), 1);
    EXPECT_EQ(forwarded_text(), "bad value");
    fail_on_background_thread(std::make_exception_ptr(std::runtime_error("plain")));
    EXPECT_EQ(forwarded_count(), 2);

    connected = false;
    fail_on_background_thread(std::make_exception_ptr(SerialPortError("port gone while idle")));
    EXPECT_EQ(forwarded_count(), 3);
    EXPECT_EQ(forwarded_text(), "port gone while idle");
    process_events();
    EXPECT_EQ(disconnects, 0);
}

TEST_F(BackgroundErrorHookTest, ADetachedReceiverGetsNothing) {
    detach_background_error_hook(receiver);
    fail_on_background_thread(std::make_exception_ptr(SerialPortError("port gone")));
    process_events();
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(forwarded_count(), 1);
}

TEST(LinkFailure, PicksOutTheLinkErrorKinds) {
    EXPECT_TRUE(is_link_failure(std::make_exception_ptr(SerialPortError("x"))));
    EXPECT_TRUE(is_link_failure(std::make_exception_ptr(CanError("x"))));
    EXPECT_TRUE(is_link_failure(std::make_exception_ptr(OsError("x"))));
    EXPECT_FALSE(is_link_failure(std::make_exception_ptr(TimeoutError("x"))));
    EXPECT_FALSE(is_link_failure(std::make_exception_ptr(42)));
    EXPECT_FALSE(is_link_failure(nullptr));
}

}  // namespace
}  // namespace halvex::app
