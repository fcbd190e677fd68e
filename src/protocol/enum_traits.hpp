// Operations shared by every enumeration that travels as one byte on the wire.
// Each such enumeration supplies a traits table (its name and its members in
// rising value with their names); the operations below work from that table,
// so adding a member means adding one line to the table and nothing else.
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
//   static constexpr std::array<E, N> MEMBERS;            // rising value
//   static constexpr std::array<std::string_view, N> NAMES;  // parallel to MEMBERS
template <typename E>
struct EnumTraits;

template <typename E>
concept WireEnum = std::is_enum_v<E> && std::same_as<std::underlying_type_t<E>, std::uint8_t> && requires {
    { EnumTraits<E>::NAME } -> std::convertible_to<std::string_view>;
    EnumTraits<E>::MEMBERS.size();
    EnumTraits<E>::NAMES.size();
};

template <WireEnum E>
constexpr std::uint8_t value_of(E member) noexcept {
    return static_cast<std::uint8_t>(member);
}

template <WireEnum E>
constexpr std::string_view enum_name() noexcept {
    return EnumTraits<E>::NAME;
}

template <WireEnum E>
constexpr std::span<const E> members_of() noexcept {
    return EnumTraits<E>::MEMBERS;
}

namespace detail {

// Index of value in the members table, or the table's size when not listed.
template <WireEnum E>
constexpr std::size_t index_of_value(unsigned value) noexcept {
    const auto& members = EnumTraits<E>::MEMBERS;
    const auto* found = std::find_if(members.begin(), members.end(), [value](E m) { return value_of(m) == value; });
    return static_cast<std::size_t>(found - members.begin());
}

template <WireEnum E>
[[noreturn]] void throw_not_a_value(unsigned value) {
    throw InvalidValueError(std::to_string(value) + " is not a valid " + std::string(enum_name<E>()));
}

// The table is checked at compile time: one name per member, values rising.
template <WireEnum E>
constexpr bool table_is_sound() {
    const auto& members = EnumTraits<E>::MEMBERS;
    if (members.size() != EnumTraits<E>::NAMES.size() || members.empty()) {
        return false;
    }
    for (std::size_t i = 1; i < members.size(); ++i) {
        if (value_of(members[i - 1]) >= value_of(members[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

// Fails with an invalid-value error for a number that is not a member's value.
template <WireEnum E>
E from_value(unsigned value) {
    static_assert(detail::table_is_sound<E>());
    const std::size_t index = detail::index_of_value<E>(value);
    if (index == EnumTraits<E>::MEMBERS.size()) {
        detail::throw_not_a_value<E>(value);
    }
    return EnumTraits<E>::MEMBERS[index];
}

// A value forced into E that is not a member has no name: invalid-value error.
template <WireEnum E>
std::string_view name_of(E member) {
    static_assert(detail::table_is_sound<E>());
    const std::size_t index = detail::index_of_value<E>(value_of(member));
    if (index == EnumTraits<E>::MEMBERS.size()) {
        detail::throw_not_a_value<E>(value_of(member));
    }
    return EnumTraits<E>::NAMES[index];
}

// Exact, case-sensitive match of a member's name; invalid-value error otherwise.
template <WireEnum E>
E from_name(std::string_view name) {
    static_assert(detail::table_is_sound<E>());
    const auto& names = EnumTraits<E>::NAMES;
    const auto* found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        throw InvalidValueError("'" + std::string(name) + "' is not a member name of " + std::string(enum_name<E>()));
    }
    return EnumTraits<E>::MEMBERS[static_cast<std::size_t>(found - names.begin())];
}

}  // namespace halvex::protocol
