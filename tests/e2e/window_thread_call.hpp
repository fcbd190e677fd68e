// Runs a job on the window's thread from a hook, which runs on the device
// controller's worker thread, and waits until it has run: what the user does
// at that moment of an exchange. The hand-over goes through a mailbox, whose
// lock a race checker sees, rather than through Qt's queued call.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include <QObject>

#include "threads/thread_mailbox.hpp"

namespace halvex::app::test {

class WindowThreadCall {
public:
    explicit WindowThreadCall(QObject& window) : _mailbox(new threads::ThreadMailbox(&window)) {}

    // Whether the job ran within the bound.
    bool operator()(const std::function<void()>& job) const {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        _mailbox->post([job, done] {
            job();
            done->set_value();
        });
        return ran.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }

private:
    threads::ThreadMailbox* _mailbox;  // a child of the window
};

}  // namespace halvex::app::test
