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

}  // namespace

std::array<std::uint8_t, 8> acknowledgement(AcknowledgementControl control, std::uint32_t pgn, std::uint8_t requester) {
    std::array<std::uint8_t, 8> data{};
    data.fill(RESERVED);
    data[CONTROL_BYTE] = static_cast<std::uint8_t>(control);
    data[GROUP_FUNCTION_BYTE] = NO_GROUP_FUNCTION;
    data[ADDRESS_BYTE] = requester;
    write_little_endian(pgn, std::span(data).subspan(PGN_FIRST_BYTE, REQUEST_BYTES));
    return data;
}

}  // namespace halvex::j1939
