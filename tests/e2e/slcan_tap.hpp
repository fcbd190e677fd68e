// A pseudo-terminal of its own between a host and an SLCAN adapter's port:
// passes the bytes on both ways and keeps every byte the host wrote, so that
// a test can tell what reached the adapter (frames, and the closing `C`)
// however the host ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "can/pty_pair.hpp"

namespace halvex::testing {

class SlcanTap {
public:
    // Opens the adapter's port (a pseudo-terminal slave) in raw mode; throws
    // std::runtime_error when it cannot.
    explicit SlcanTap(const std::string& adapter_path);
    ~SlcanTap();
    SlcanTap(const SlcanTap&) = delete;
    SlcanTap& operator=(const SlcanTap&) = delete;

    // The path for the host to open as its adapter.
    [[nodiscard]] const std::string& host_path() const { return _host_side.slave_path(); }
    // Every byte the host has written so far.
    [[nodiscard]] std::string host_bytes() const;
    // Waits until done(host_bytes()) holds or the bound has passed; whether it holds.
    [[nodiscard]] bool wait_for_host(const std::function<bool(const std::string&)>& done,
                                     std::chrono::milliseconds bound = std::chrono::seconds(30)) const;

private:
    void run();
    bool pass_on(int from, int to, bool from_host);

    can::testing::PtyPair _host_side;
    int _adapter = -1;
    mutable std::mutex _lock;
    mutable std::condition_variable _wrote;
    std::string _host_bytes;
    bool _stopping = false;
    std::thread _thread;
};

// The commands and frames the host wrote, one per CR, without the CR.
[[nodiscard]] std::vector<std::string> slcan_commands(const std::string& bytes);

}  // namespace halvex::testing
