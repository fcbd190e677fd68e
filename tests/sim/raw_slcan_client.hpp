// The host's end of the simulator's pseudo-terminal, spoken by hand: plain
// POSIX calls and literal SLCAN text, independent of our CAN layer, so the
// simulator is checked against the protocol rather than against our host.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvex::sim::testing {

// One line the adapter sent, split into its fields ('T'/'t' frames only).
struct AdapterLine {
    std::string text;  // without the CR
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;
    std::optional<unsigned> timestamp_ms;
};

class RawSlcanClient {
public:
    explicit RawSlcanClient(const std::string& path);
    ~RawSlcanClient();
    RawSlcanClient(const RawSlcanClient&) = delete;
    RawSlcanClient& operator=(const RawSlcanClient&) = delete;

    void write(const std::string& text);
    // "C\r", "S5\r", "O\r", and the answers read away.
    void open_channel();
    // All bytes that arrive within the wait.
    [[nodiscard]] std::string read_for(std::chrono::milliseconds wait);
    // The next frame line whose ID matches (under mask), or none by the deadline.
    [[nodiscard]] std::optional<AdapterLine> next_frame(std::uint32_t id, std::uint32_t mask = 0x1FFFFFFF,
                                                        std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // True once the port reports a hang-up (the master side closed).
    [[nodiscard]] bool hung_up(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Frame text for an extended frame: "T" + ID + DLC + data + CR.
    [[nodiscard]] static std::string frame_text(std::uint32_t id, const std::vector<std::uint8_t>& data);

private:
    [[nodiscard]] std::optional<std::string> next_line(std::chrono::steady_clock::time_point until);
    int _fd = -1;
    std::string _pending;
};

[[nodiscard]] AdapterLine parse_adapter_line(const std::string& text, bool with_timestamp);

}  // namespace halvex::sim::testing
