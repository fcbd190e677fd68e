// Log messages carry an enumerated setting as its decimal number (the byte on
// the wire), never as its member name, so that a log line can be matched
// against a bus trace.
#pragma once

#include <ostream>

#include <fmt/format.h>

#include "protocol/record/enum_traits.hpp"

template <halvex::protocol::WireEnum E>
struct fmt::formatter<E> : fmt::formatter<unsigned> {
    template <typename FormatContext>
    auto format(E member, FormatContext& ctx) const -> decltype(ctx.out()) {
        return fmt::formatter<unsigned>::format(halvex::protocol::value_of(member), ctx);
    }
};

namespace halvex::protocol {

template <WireEnum E>
std::ostream& operator<<(std::ostream& out, E member) {
    return out << static_cast<unsigned>(value_of(member));
}

}  // namespace halvex::protocol
