#include "threads/thread_mailbox.hpp"

#include <utility>

#include <QCoreApplication>
#include <QEvent>

namespace halvex::threads {

ThreadMailbox::~ThreadMailbox() {
    // The jobs were put here under the lock by other threads.
    std::scoped_lock lock(_mutex);
    _jobs.clear();
}

void ThreadMailbox::post(std::function<void()> job) {
    std::scoped_lock lock(_mutex);
    _jobs.push_back(std::move(job));
    if (!std::exchange(_wake_posted, true)) {
        // Qt takes the event over and deletes it; nothing of ours reads it.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
}

// The wake-up event's type is all Qt needs to call this; the jobs are ours.
void ThreadMailbox::customEvent(QEvent* /*event*/) {
    std::vector<std::function<void()>> jobs;
    {
        std::scoped_lock lock(_mutex);
        jobs = std::exchange(_jobs, {});
        _wake_posted = false;
    }
    for (const auto& job : jobs) {
        job();
    }
}

}  // namespace halvex::threads
