#include "can/codec/slcan_reply_tracker.hpp"

#include "can/codec/slcan_codec.hpp"

namespace halvex::can::slcan {
namespace {

Command command_of(char first) {
    switch (first) {
        case 'C':
            return Command::CLOSE;
        case 'S':
            return Command::BITRATE;
        case 'O':
            return Command::OPEN;
        case 't':
        case 'T':
        case 'r':
        case 'R':
            return Command::FRAME;
        default:
            return Command::OTHER;
    }
}

}  // namespace

void ReplyTracker::sent(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == CR) {
            push(_line_started ? _current : Command::OTHER);
            _line_started = false;
        } else if (!_line_started) {
            _line_started = true;
            _current = command_of(c);
        }
    }
}

void ReplyTracker::push(Command command) {
    if (!_pending.empty() && _pending.back().command == command) {
        ++_pending.back().count;
    } else {
        _pending.push_back(Run{command, 1});
    }
}

std::optional<Command> ReplyTracker::answered() {
    if (_pending.empty()) {
        return std::nullopt;
    }
    const Command command = _pending.front().command;
    if (--_pending.front().count == 0) {
        _pending.pop_front();
    }
    return command;
}

}  // namespace halvex::can::slcan
