// Counts that a bus's worker thread keeps and any thread may read.
#pragma once

#include <mutex>

namespace halvex::can {

template <typename Counts>
class SharedCounts {
public:
    void update(const Counts& counts) {
        std::scoped_lock lock(_mutex);
        _counts = counts;
    }
    [[nodiscard]] Counts get() const {
        std::scoped_lock lock(_mutex);
        return _counts;
    }

private:
    mutable std::mutex _mutex;
    Counts _counts{};
};

}  // namespace halvex::can
