// Pieces taken one after another from a fuzzer's bytes: numbers, frames and
// texts. Past the end every piece is zero or empty, so a target never reads
// outside its input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::fuzz {

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    [[nodiscard]] bool done() const { return _at >= _size; }
    std::uint8_t byte() { return done() ? 0 : _data[_at++]; }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8U) | byte();
        }
        return value;
    }
    std::vector<std::uint8_t> bytes(std::size_t count) {
        const std::size_t taken = std::min(count, _size - std::min(_at, _size));
        std::vector<std::uint8_t> out(_data + _at, _data + _at + taken);
        _at += taken;
        return out;
    }
    // Up to the next NUL byte (or the end).
    std::string text() {
        std::string out;
        while (!done()) {
            const char c = static_cast<char>(byte());
            if (c == '\0') {
                break;
            }
            out += c;
        }
        return out;
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

// The rest of the input as arguments separated by NUL bytes.
inline std::vector<std::string> arguments(FuzzInput& input) {
    std::vector<std::string> out;
    while (!input.done()) {
        out.push_back(input.text());
    }
    return out;
}

}  // namespace halvex::fuzz
