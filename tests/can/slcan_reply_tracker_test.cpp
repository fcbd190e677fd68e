// Matching an adapter's replies to the commands written, in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "can/codec/slcan_reply_tracker.hpp"

namespace halvex::can::slcan {
namespace {

using C = Command;

// Each case writes everything before it asks for an answer, so the tracker has to hold several
// commands and give them back first in, first out.
TEST(ReplyTracker, EachReplyAnswersTheOldestCommandNotYetAnswered) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;  // as the port thread writes them
        // A closing nullopt asks once more after the last command was answered.
        std::vector<std::optional<Command>> answered;
    };
    // A command counts once its CR is written: "C\rS" and "5\rO\r" make three commands, not four.
    // An empty line counts too, as OTHER.
    const Case cases[] = {
        {"the opening, then frames",
         {"C\rS5\rO\r", "T18EA80B0301FF01\rt1232AABB\r"},
         {C::CLOSE, C::BITRATE, C::OPEN, C::FRAME, C::FRAME, std::nullopt}},
        {"a command split across writes", {"C\rS", "5\rO\r"}, {C::CLOSE, C::BITRATE, C::OPEN}},
        {"frames between two closes", {"C\rR18EA80B03\rr1230\rC\r"}, {C::CLOSE, C::FRAME, C::FRAME, C::CLOSE}},
        {"other commands and an empty line", {"V\r\rO\r"}, {C::OTHER, C::OTHER, C::OPEN}},
        {"nothing written", {}, {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tracker per case keeps leftovers of one case out of the next.
        ReplyTracker tracker;
        for (const std::string& bytes : c.writes) {
            tracker.sent(bytes);
        }
        for (const auto& expected : c.answered) {
            EXPECT_EQ(tracker.answered(), expected);
        }
    }
}

}  // namespace
}  // namespace halvex::can::slcan
