// Which command each reply of an SLCAN adapter answers. Adapters answer in
// the order commands arrive, one reply per command (CR or 'z'/'Z' when taken,
// BEL when refused), or not at all: the host never waits for a reply, it
// only matches them up as they come. Plain C++, no I/O.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace halvex::can::slcan {

enum class Command { CLOSE, BITRATE, OPEN, FRAME, OTHER };

class ReplyTracker {
public:
    // Bytes written to the adapter: each CR-terminated line is one command.
    void sent(std::string_view bytes);
    // The command the next reply answers; none when every command has had
    // its reply (an adapter that answers more than it was asked).
    [[nodiscard]] std::optional<Command> answered();

private:
    // Runs of one command, so that an adapter that never answers costs a
    // counter, not a queue that grows with every frame.
    struct Run {
        Command command;
        std::uint64_t count;
    };
    void push(Command command);

    std::deque<Run> _pending;
    bool _line_started = false;
    Command _current = Command::OTHER;
};

}  // namespace halvex::can::slcan
