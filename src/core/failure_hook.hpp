// The one process-wide place where a failure that ends a background thread of
// the CAN layer or the J1939 stack arrives. Nothing of ours lets such a failure
// reach std::terminate.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace halvex {

// Receives the failure and the name of the thread it ended. Runs on that
// thread: a handler must only hand the failure on, never block for long.
using FailureHandler = std::function<void(std::exception_ptr failure, std::string_view thread_name)>;

// Installs handler and returns the one it replaces, so that the caller can pass
// on what it does not handle. An empty handler restores the default, which
// prints the failure to standard error.
FailureHandler set_failure_handler(FailureHandler handler);

// Hands a failure to the current handler. Never throws; a handler that throws
// is reported to standard error instead.
void report_failure(std::exception_ptr failure, std::string_view thread_name) noexcept;

// Runs body and reports anything it throws. The entry point of every thread of
// the lower layers.
template <typename Body>
void run_reporting_failures(std::string_view thread_name, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        report_failure(std::current_exception(), thread_name);
    }
}

// Text of a failure, for messages: what() of a std::exception, else a fixed text.
std::string describe_failure(const std::exception_ptr& failure);

// The CAN layer's, the serial port's and the operating system's own errors
// (LinkError): the adapter is gone or unusable.
[[nodiscard]] bool is_link_failure(const std::exception_ptr& failure) noexcept;

}  // namespace halvex
