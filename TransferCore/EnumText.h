#pragma once

// Stored names of enumerations. An enumeration with a stored form specialises EnumNames with its type name
// (used in decoding messages) and the stored names of its cases, in case order; its enumerators must be
// 0, 1, 2, ... in that same order. toString, parseEnum, allCases and the JSON conversion below then serve
// every such enumeration alike: parsing unknown text gives no value, decoding it throws DecodingError.

#include "TransferCore/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

template <typename E> struct EnumNames;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires
{
    {
        EnumNames<E>::typeName
        } -> std::convertible_to<std::string_view>;
    {
        EnumNames<E>::names.size()
        } -> std::convertible_to<std::size_t>;
};

// The stored name of a case.
template <NamedEnum E> constexpr std::string_view toString(E value)
{
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The case stored as `text` (exact, case-sensitive), or none.
template <NamedEnum E> constexpr std::optional<E> parseEnum(std::string_view text)
{
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case, in case order.
template <NamedEnum E> constexpr auto allCases()
{
    std::array<E, EnumNames<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

// The case stored as `text`; throws DecodingError naming the type and the text when there is none.
template <NamedEnum E> E parseEnumOrThrow(std::string_view text)
{
    if (auto value = parseEnum<E>(text))
        return *value;
    throw DecodingError("unknown " + std::string(EnumNames<E>::typeName) + " \"" + std::string(text) + "\"");
}

// The JSON conversions take the JSON type as a parameter that can only be nlohmann::json, so that their
// bodies are compiled where a conversion is used (with the library's full header) and this header needs only
// its declarations.
template <std::same_as<nlohmann::json> Json, NamedEnum E> void to_json(Json &json, E value)
{
    json = std::string(toString(value));
}

template <std::same_as<nlohmann::json> Json, NamedEnum E> void from_json(const Json &json, E &value)
{
    if (!json.is_string())
        throw DecodingError(std::string(EnumNames<E>::typeName) + " is not a text");
    value = parseEnumOrThrow<E>(json.template get_ref<const std::string &>());
}

} // namespace corvane
