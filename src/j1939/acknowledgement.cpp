/*
 * Builds and reads the eight-byte Acknowledgement payload through one set of byte offsets, so both
 * directions agree on the layout.
 */
#include "j1939/acknowledgement.hpp"

#include <span>

#include "j1939/wire.hpp"

namespace halvex::j1939 {
namespace {

constexpr std::size_t CONTROL_BYTE = 0;
constexpr std::size_t GROUP_FUNCTION_BYTE = 1;
constexpr std::size_t ADDRESS_BYTE = 4;
constexpr std::size_t PGN_FIRST_BYTE = 5;
constexpr std::uint8_t NO_GROUP_FUNCTION = 0xFF;
constexpr std::uint8_t RESERVED = 0xFF;
constexpr std::size_t ACKNOWLEDGEMENT_BYTES = 8;

}  // namespace

std::array<std::uint8_t, 8> acknowledgement(AcknowledgementControl control, std::uint32_t pgn, std::uint8_t requester) {
    std::array<std::uint8_t, ACKNOWLEDGEMENT_BYTES> data{};
    // Filling first leaves bytes 2 and 3 at 0xFF once the other fields are written over it.
    data.fill(RESERVED);
    data[CONTROL_BYTE] = static_cast<std::uint8_t>(control);
    data[GROUP_FUNCTION_BYTE] = NO_GROUP_FUNCTION;
    data[ADDRESS_BYTE] = requester;
    // PGN 65262 (0xFEEE) goes into bytes 5 to 7 as EE FE 00.
    write_little_endian(pgn, std::span(data).subspan(PGN_FIRST_BYTE, REQUEST_BYTES));
    return data;
}

std::optional<Acknowledgement> read_acknowledgement(std::span<const std::uint8_t> data) {
    // Must come before the indexing and subspan below, which check no bounds; bytes after the
    // eighth are ignored.
    if (data.size() < ACKNOWLEDGEMENT_BYTES) {
        return std::nullopt;
    }
    return Acknowledgement{
        .control = data[CONTROL_BYTE],
        .requester = data[ADDRESS_BYTE],
        .pgn = static_cast<std::uint32_t>(read_little_endian(data.subspan(PGN_FIRST_BYTE, REQUEST_BYTES))),
    };
}

}  // namespace halvex::j1939
