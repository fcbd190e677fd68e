/*
 * Hands out increasing link numbers, keeps the calling thread's one in a thread-local, and
 * compares links with the highest adopted so far.
 */
#include "can/bus/link_origin.hpp"

#include <atomic>

namespace halvex::can {
namespace {

std::atomic<LinkId> last_link{0};
std::atomic<LinkId> adopted{0};
thread_local LinkId current = 0;

}  // namespace

LinkId new_link_id() noexcept { return ++last_link; }

LinkId thread_link() noexcept { return current; }

ThreadLinkScope::ThreadLinkScope(LinkId link) noexcept : _previous(current) { current = link; }

ThreadLinkScope::~ThreadLinkScope() { current = _previous; }

void adopt_link(LinkId link) noexcept {
    LinkId seen = adopted.load();
    // A failed exchange reloads seen, so the loop ends once an equal or higher link is stored.
    while (link > seen && !adopted.compare_exchange_weak(seen, link)) {
    }
}

bool is_superseded(LinkId link) noexcept { return link != 0 && link < adopted.load(); }

}  // namespace halvex::can
