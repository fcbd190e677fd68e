// Which connection a thread works for, so that a failure reported from it can
// be told apart from one of a connection the program has since replaced (a
// stopped node whose shutdown is still under way, say). Each link gets an
// increasing number; the threads of a link carry it while they run.
#pragma once

#include <cstdint>

namespace halvex::can {

// 0: no link known (threads of ours that belong to none, or foreign ones).
using LinkId = std::uint64_t;

[[nodiscard]] LinkId new_link_id() noexcept;

// The link the calling thread works for.
[[nodiscard]] LinkId thread_link() noexcept;

// Marks the calling thread as working for a link, until destroyed.
class ThreadLinkScope {
public:
    explicit ThreadLinkScope(LinkId link) noexcept;
    ~ThreadLinkScope();
    ThreadLinkScope(const ThreadLinkScope&) = delete;
    ThreadLinkScope& operator=(const ThreadLinkScope&) = delete;

private:
    LinkId _previous;
};

// The program took this link as its connection to the bus; every older one
// is left behind. Links are never taken back: a newer one can only replace.
void adopt_link(LinkId link) noexcept;

// Whether link is older than the one adopted last. Unknown links (0) never are.
[[nodiscard]] bool is_superseded(LinkId link) noexcept;

}  // namespace halvex::can
