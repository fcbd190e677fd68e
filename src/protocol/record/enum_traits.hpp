// Operations shared by every enumeration that travels as one byte on the wire.
// Each such enumeration supplies a traits table (its name and its members in
// rising value with their names); the operations below work from that table,
// so adding a member means adding its enumerator and one line to the table.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/errors.hpp"

namespace halvex::protocol {

template <typename E>
struct EnumMember {
    E member;
    std::string_view name;
};

// Specialised per enumeration with:
//   static constexpr std::string_view NAME;
//   static constexpr std::array<EnumMember<E>, N> TABLE;  // rising value
template <typename E>
struct EnumTraits;

template <typename E>
concept WireEnum = std::is_enum_v<E> && std::same_as<std::underlying_type_t<E>, std::uint8_t> && requires {
    { EnumTraits<E>::NAME } -> std::convertible_to<std::string_view>;
    EnumTraits<E>::TABLE.size();
};

template <WireEnum E>
constexpr std::uint8_t value_of(E member) noexcept {
    return static_cast<std::uint8_t>(member);
}

template <WireEnum E>
constexpr std::string_view enum_name() noexcept {
    return EnumTraits<E>::NAME;
}

namespace detail {

template <WireEnum E>
inline constexpr auto MEMBERS = [] {
    constexpr auto& TABLE = EnumTraits<E>::TABLE;
    std::array<E, TABLE.size()> members{};
    std::transform(TABLE.begin(), TABLE.end(), members.begin(), [](const EnumMember<E>& m) { return m.member; });
    return members;
}();

// Index of value in the members table, or the table's size when not listed.
template <WireEnum E>
constexpr std::size_t index_of_value(unsigned value) noexcept {
    const auto& table = EnumTraits<E>::TABLE;
    const auto* found = std::find_if(table.begin(), table.end(),
                                     [value](const EnumMember<E>& m) { return value_of(m.member) == value; });
    return static_cast<std::size_t>(found - table.begin());
}

template <WireEnum E>
[[noreturn]] void throw_not_a_value(unsigned value) {
    throw InvalidValueError(std::to_string(value) + " is not a valid " + std::string(enum_name<E>()));
}

// The table is checked at compile time: not empty, values rising.
template <WireEnum E>
constexpr bool table_is_sound() {
    const auto& table = EnumTraits<E>::TABLE;
    if (table.empty()) {
        return false;
    }
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (value_of(table[i - 1].member) >= value_of(table[i].member)) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

template <WireEnum E>
constexpr std::span<const E> members_of() noexcept {
    return detail::MEMBERS<E>;
}

// Fails with an invalid-value error for a number that is not a member's value.
template <WireEnum E>
E from_value(unsigned value) {
    static_assert(detail::table_is_sound<E>());
    const std::size_t index = detail::index_of_value<E>(value);
    if (index == EnumTraits<E>::TABLE.size()) {
        detail::throw_not_a_value<E>(value);
    }
    return EnumTraits<E>::TABLE[index].member;
}

// A value forced into E that is not a member has no name: invalid-value error.
template <WireEnum E>
std::string_view name_of(E member) {
    static_assert(detail::table_is_sound<E>());
    const std::size_t index = detail::index_of_value<E>(value_of(member));
    if (index == EnumTraits<E>::TABLE.size()) {
        detail::throw_not_a_value<E>(value_of(member));
    }
    return EnumTraits<E>::TABLE[index].name;
}

}  // namespace halvex::protocol
