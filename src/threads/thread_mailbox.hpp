// Calls handed to the thread that a QObject belongs to: the adapters' worker
// threads, the virtual CAN server, the window.
//
// Qt's own queued call carries the callable inside its event queue, behind
// Qt's lock. Qt is not built with ThreadSanitizer, so the checker sees every
// such hand-over as a data race, and each report, suppressed or not, stops
// the receiving thread while its stacks are symbolised: long enough to miss
// the bus's 250 ms claim window. Here the callable waits under a lock of ours,
// and the event that wakes the thread carries nothing.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include <QObject>

namespace halvex::threads {

class ThreadMailbox final : public QObject {
public:
    explicit ThreadMailbox(QObject* parent = nullptr) : QObject(parent) {}
    ~ThreadMailbox() override;
    ThreadMailbox(const ThreadMailbox&) = delete;
    ThreadMailbox& operator=(const ThreadMailbox&) = delete;

    // Any thread. The job runs on this object's thread, after the jobs posted
    // before it; jobs still waiting when the object goes are dropped.
    void post(std::function<void()> job);

protected:
    void customEvent(QEvent* event) override;

private:
    std::mutex _mutex;
    std::vector<std::function<void()>> _jobs;
    bool _wake_posted = false;
};

}  // namespace halvex::threads
