/*
 * Keeps one failure handler behind a mutex and passes it the exceptions that end threads. The slot
 * holds a callable handler from the start, so report_failure needs no test for an empty one. The
 * exception_ptr helpers learn what a failure is by rethrowing it.
 */
#include "core/failure_hook.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "core/errors.hpp"

namespace halvex {
namespace {

void print_to_stderr(std::exception_ptr failure, std::string_view thread_name) {
    const std::string text = describe_failure(failure);
    // A string_view need not end in a null, hence the explicit length.
    std::fprintf(stderr, "halvex: thread '%.*s' ended by failure: %s\n", static_cast<int>(thread_name.size()),
                 thread_name.data(), text.c_str());
    std::fflush(stderr);
}

struct HandlerSlot {
    std::mutex mutex;
    FailureHandler handler{print_to_stderr};
};

// Deliberately leaked: threads that outlive main() may still report.
HandlerSlot& slot() {
    static auto* instance = new HandlerSlot;
    return *instance;
}

}  // namespace

FailureHandler set_failure_handler(FailureHandler handler) {
    if (!handler) {
        // Replaced before it is stored, since calling an empty std::function throws.
        handler = print_to_stderr;
    }
    HandlerSlot& s = slot();
    std::scoped_lock lock(s.mutex);
    return std::exchange(s.handler, std::move(handler));
}

void report_failure(std::exception_ptr failure, std::string_view thread_name) noexcept {
    try {
        FailureHandler handler;
        {
            HandlerSlot& s = slot();
            std::scoped_lock lock(s.mutex);
            // Copied so that the call runs without the lock; a handler may then call
            // set_failure_handler itself without deadlock.
            handler = s.handler;
        }
        handler(std::move(failure), thread_name);
    } catch (...) {
        // This prints what the handler threw, not the failure it was given.
        print_to_stderr(std::current_exception(), thread_name);
    }
}

std::string describe_failure(const std::exception_ptr& failure) {
    if (!failure) {
        return "no failure";
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

bool is_link_failure(const std::exception_ptr& failure) noexcept {
    // Rethrowing a null exception_ptr is undefined, so null is answered first.
    if (!failure) {
        return false;
    }
    try {
        // Catching the base class also takes CanError, SerialPortError and OsError; a TimeoutError
        // gives false.
        std::rethrow_exception(failure);
    } catch (const LinkError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace halvex
