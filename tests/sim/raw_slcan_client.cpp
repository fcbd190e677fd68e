/*
 * Drives one end of a pseudo-terminal with raw SLCAN text and turns the frame lines that come back
 * into fields. Bytes pass from read_for into a pending buffer, next_line cuts lines off that
 * buffer at each CR, and next_frame parses them and drops those that don't match. Reading
 * therefore consumes: a frame passed over while waiting for another is gone, so callers ask for
 * frames in the order of arrival. read_for and hung_up read the descriptor directly and leave the
 * buffer alone.
 */
#include "sim/raw_slcan_client.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

namespace halvex::sim::testing {

RawSlcanClient::RawSlcanClient(const std::string& path) {
    // O_NOCTTY keeps the port from becoming the test's controlling terminal. O_NONBLOCK makes a
    // full port show up as EAGAIN in write rather than block.
    _fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (_fd < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    termios mode{};
    tcgetattr(_fd, &mode);
    // In the default mode the terminal would echo input, turn CR into newline and hold bytes back
    // until a line is complete; SLCAN ends its lines with CR alone.
    cfmakeraw(&mode);
    tcsetattr(_fd, TCSANOW, &mode);
}

RawSlcanClient::~RawSlcanClient() { ::close(_fd); }

// Returns only once all the text is handed over. A call may take just a part, so the loop goes on
// from done, and a full buffer is tried again after 1 ms.
void RawSlcanClient::write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(_fd, text.data() + done, text.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (errno == EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
        }
    }
}

void RawSlcanClient::open_channel() {
    // S5 selects 250 kbit/s. SLCAN accepts a bit rate only on a closed channel, hence the C in
    // front.
    write("C\rS5\rO\r");
    (void)read_for(std::chrono::milliseconds(200));
    _pending.clear();
}

std::string RawSlcanClient::read_for(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    std::string got;
    for (;;) {
        // Worked out afresh in each round. Less than a whole millisecond left rounds to 0 and ends
        // the loop, so poll never gets a negative timeout, which would wait for ever.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return got;
        }
        pollfd watched{_fd, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(left.count())) > 0 && (watched.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(_fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
        }
        // After a hang-up poll returns at once every time; without this the loop would spin until
        // the deadline.
        if (watched.revents & (POLLHUP | POLLERR)) {
            return got;
        }
    }
}

// Looks in the buffer before the clock, so a line that is already complete is returned even after
// the deadline. The CR is removed with it, and what follows stays for the next call.
std::optional<std::string> RawSlcanClient::next_line(std::chrono::steady_clock::time_point until) {
    for (;;) {
        const auto end = _pending.find('\r');
        if (end != std::string::npos) {
            std::string line = _pending.substr(0, end);
            _pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        // read_for uses its whole wait even when a line has come, so slices of 50 ms limit the
        // delay.
        _pending += read_for(std::min(left, std::chrono::milliseconds(50)));
    }
}

std::optional<AdapterLine> RawSlcanClient::next_frame(std::uint32_t id, std::uint32_t mask,
                                                      std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (const auto line = next_line(until)) {
        // Skips empty lines, which are plain acknowledgements, and everything else that is not an
        // extended frame.
        if (line->empty() || line->front() != 'T') {
            continue;
        }
        const AdapterLine parsed = parse_adapter_line(*line, false);
        // Only bits set in mask count: with 0x00F000FF, the ID 0x18F00421 matches 0x00F00021.
        if ((parsed.id & mask) == (id & mask)) {
            return parsed;
        }
    }
    return std::nullopt;
}

bool RawSlcanClient::hung_up(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        pollfd watched{_fd, POLLIN, 0};
        if (poll(&watched, 1, 50) > 0) {
            if (watched.revents & (POLLHUP | POLLERR)) {
                return true;
            }
            // Read and thrown away, so that waiting bytes don't make poll return at once for ever.
            // EIO is how Linux reports a closed master to a reader.
            char buffer[512];
            const ssize_t n = ::read(_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EIO) {
                return true;
            }
        }
    }
    return false;
}

// ID 0x18EA80B0 with 01 FF 01 gives "T18EA80B0301FF01" and a CR. The length field is one digit, so
// data may hold at most 8 bytes.
std::string RawSlcanClient::frame_text(std::uint32_t id, const std::vector<std::uint8_t>& data) {
    std::string text = fmt::format("T{:08X}{}", id, data.size());
    for (const auto byte : data) {
        text += fmt::format("{:02X}", byte);
    }
    return text + "\r";
}

// 'T' iiiiiiii L dd.. [tttt]; the timestamp is what follows the data.
AdapterLine parse_adapter_line(const std::string& text, bool with_timestamp) {
    AdapterLine line;
    line.text = text;
    line.id = static_cast<std::uint32_t>(std::stoul(text.substr(1, 8), nullptr, 16));
    const auto dlc = static_cast<std::size_t>(text.at(9) - '0');
    for (std::size_t i = 0; i < dlc; ++i) {
        line.data.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(10 + 2 * i, 2), nullptr, 16)));
    }
    const std::size_t after_data = 10 + 2 * dlc;
    // A timestamp is also recognised by length alone. With one data byte the data ends at 12, so a
    // line of 16 characters ending in 1A2B gives 6699 ms. With the flag set the digits are
    // required, and stoul throws if there are none.
    if (with_timestamp || text.size() == after_data + 4) {
        line.timestamp_ms = static_cast<unsigned>(std::stoul(text.substr(after_data, 4), nullptr, 16));
    }
    return line;
}

}  // namespace halvex::sim::testing
