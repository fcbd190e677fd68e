// The QThread that owns an adapter (a serial port, a Qt SerialBus device),
// and its end. A QThread rather than a std::thread: only a QThread gets the
// event dispatcher that the port's and the plugins' notifiers need.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include <QThread>

namespace halvex::can {

// Runs body once started. Qt's threads are detached, and QThread::wait()
// learns of the end through Qt's own lock, which ThreadSanitizer does not see
// (Qt is not built with it): so the body's end is also published under a
// lock of ours, and a join takes it, which orders everything the body did
// before whatever the joining thread does next (the end of the program too).
class AdapterThread final : public QThread {
public:
    AdapterThread(const char* name, std::function<void()> body);
    ~AdapterThread() override;
    AdapterThread(const AdapterThread&) = delete;
    AdapterThread& operator=(const AdapterThread&) = delete;

    // Waits up to the bound; true once the body has ended.
    bool join_within(std::chrono::milliseconds bound);
    // From now on nothing waits for it: it counts among threads_left_behind()
    // until its body ends.
    void leave_behind();

protected:
    void run() override;

private:
    std::function<void()> _body;
    std::mutex _end_lock;
    bool _ended = false;
    bool _left_behind = false;
};

// Joins with a bound. A thread that cannot be joined (stuck in a receiver, or
// the caller is that thread) deletes itself when it ends; the first case is
// warned about with late_warning.
void join_adapter_thread(std::unique_ptr<AdapterThread>& thread, std::string_view late_warning);

// Gives the thread up without waiting: it deletes itself when it ends. What
// its body uses it must own (or share), as nothing else waits for it.
void leave_adapter_thread_behind(std::unique_ptr<AdapterThread>& thread);

}  // namespace halvex::can
