/*
 * Narrows a requested PGN to 32 bits after checking its range: 0xFFFFFF passes, 0x1000000 throws.
 */
#include "j1939/wire.hpp"

#include "core/errors.hpp"

namespace halvex::j1939 {

std::uint32_t requestable_pgn(std::uint64_t pgn) {
    if (pgn > MAX_REQUESTED_PGN) {
        throw InvalidValueError("PGN must be a maximum 3-byte value.");
    }
    return static_cast<std::uint32_t>(pgn);
}

}  // namespace halvex::j1939
