/*
 * Checks how a failure travels from where it is thrown to one process-wide handler. A failure
 * either escapes a thread body wrapped in run_reporting_failures or is handed to report_failure
 * directly, and the handler gets it as an exception_ptr with the thread's name. The handler is
 * shared state, so the fixture clears it after each test.
 */
#include "core/failure_hook.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace halvex {
namespace {

class FailureHookTest : public testing::Test {
protected:
    // The handlers capture locals of the test body by reference; one left installed would write to
    // dead variables in a later test.
    void TearDown() override { set_failure_handler({}); }
};

TEST_F(FailureHookTest, FailureOfAThreadReachesTheHandlerWithItsType) {
    std::string seen_thread;
    bool was_link_error = false;
    set_failure_handler([&](std::exception_ptr failure, std::string_view thread) {
        seen_thread = thread;
        try {
            std::rethrow_exception(failure);
        } catch (const LinkError&) {
            was_link_error = true;
        } catch (...) {
        }
    });
    std::thread worker([] { run_reporting_failures("reader", [] { throw SerialPortError("port gone"); }); });
    // The join orders the worker's writes to the captured locals before the reads below; they have
    // no lock.
    worker.join();
    EXPECT_EQ(seen_thread, "reader");
    EXPECT_TRUE(was_link_error);
}

TEST_F(FailureHookTest, SettingReturnsThePreviousHandlerToPassFailuresOn) {
    int first_calls = 0;
    set_failure_handler([&](std::exception_ptr, std::string_view) { ++first_calls; });
    // The lambda holds previous by reference while previous is still being initialised, so no
    // failure may be reported until this statement is done.
    FailureHandler previous = set_failure_handler([&](std::exception_ptr f, std::string_view t) { previous(f, t); });
    report_failure(std::make_exception_ptr(TimeoutError("late")), "timer");
    EXPECT_EQ(first_calls, 1);
}

TEST_F(FailureHookTest, AThrowingHandlerDoesNotEscape) {
    set_failure_handler([](std::exception_ptr, std::string_view) { throw std::runtime_error("handler broke"); });
    testing::internal::CaptureStderr();
    report_failure(std::make_exception_ptr(CanError("bus off")), "reader");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("handler broke"), std::string::npos);
}

TEST_F(FailureHookTest, LinkErrorsAreToldApartFromTheRest) {
    EXPECT_TRUE((std::is_base_of_v<LinkError, CanError>));
    EXPECT_TRUE((std::is_base_of_v<LinkError, SerialPortError>));
    EXPECT_TRUE((std::is_base_of_v<LinkError, OsError>));
    EXPECT_FALSE((std::is_base_of_v<LinkError, TimeoutError>));
    // Just the message comes back; the 5 given to OsError does not show in it.
    EXPECT_EQ(describe_failure(std::make_exception_ptr(OsError("read failed", 5))), "read failed");
}

}  // namespace
}  // namespace halvex
