/*
 * Builds the commands and frame lines a host writes to an SLCAN adapter, each ended by CR.
 * encode_frame checks the frame first, because its fixed digit counts hold only for an ID and a
 * DLC within range.
 */
#include "can/codec/slcan_codec.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "can/codec/frame_check.hpp"
#include "core/errors.hpp"

namespace halvex::can::slcan {
namespace {

constexpr std::array<std::pair<std::uint32_t, char>, 9> BITRATE_CODES{{
    {10'000, '0'},
    {20'000, '1'},
    {50'000, '2'},
    {100'000, '3'},
    {125'000, '4'},
    {250'000, '5'},
    {500'000, '6'},
    {800'000, '7'},
    {1'000'000, '8'},
}};

constexpr std::array<char, 16> HEX_DIGITS{'0', '1', '2', '3', '4', '5', '6', '7',
                                          '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Writes the highest digit first and pads with zeros: 0x1A with 3 digits shifts by 8, 4 and 0 and
// gives "01A". Bits above the requested digits are dropped.
void append_hex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(HEX_DIGITS[(value >> shift) & 0xF]);
    }
}

char frame_letter(const CanFrame& frame) {
    if (frame.remote) {
        return frame.extended ? 'R' : 'r';
    }
    return frame.extended ? 'T' : 't';
}

}  // namespace

std::string encode_frame(const CanFrame& frame) {
    check_frame(frame);
    std::string out;
    out.reserve(MAX_LINE_LENGTH + 1);
    out.push_back(frame_letter(frame));
    append_hex(out, frame.id, frame.extended ? 8 : 3);
    // One character is enough, as check_frame has limited the DLC to 8.
    out.push_back(static_cast<char>('0' + frame.dlc));
    if (!frame.remote) {
        for (std::uint8_t i = 0; i < frame.dlc; ++i) {
            append_hex(out, frame.data[i], 2);
        }
    }
    out.push_back(CR);
    return out;
}

std::string close_command() { return {'C', CR}; }

std::string open_command() { return {'O', CR}; }

std::string bitrate_command(std::uint32_t bitrate) {
    for (const auto& [rate, code] : BITRATE_CODES) {
        // Only an exact match counts: 250000 gives "S5" and CR, while 250001 throws.
        if (rate == bitrate) {
            return {'S', code, CR};
        }
    }
    throw InvalidValueError(fmt::format("No SLCAN bit-rate code for {} bit/s.", bitrate));
}

}  // namespace halvex::can::slcan
