// Reception timestamps: wall-clock seconds since the epoch, as the layers above
// expect for message times (time-outs use a monotonic clock elsewhere).
#pragma once

#include <chrono>

namespace halvex::can {

inline double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace halvex::can
