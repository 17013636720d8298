#pragma once

// How every record reads and writes its keyed JSON form. A record's from_json starts with requireObject and
// reads each field with readRequired or readOptional; its to_json writes required fields directly and
// optional ones with writeOptional, which leaves a key out when the value is absent. Reading is strict: a
// missing required key, a value of the wrong JSON type (an integer field given a fraction or a text, a text
// field given a number) or an unknown enumeration name throws DecodingError; nothing is defaulted. An
// optional key that is missing or null reads as absent. Keys that are not read are ignored.
//
// Dates are written as numbers in a DateForm. Records that hold dates offer to_json/from_json overloads that
// take the form; the two-argument ones use defaultJsonDateForm. The helpers pass the form on to nested
// records.

#include "TransferCore/DatedJson.h"
#include "TransferCore/DecodingError.h"
#include "TransferCore/EnumText.h"
#include "TransferCore/StoredDate.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvane {

using Json = nlohmann::json;

// `value` itself when it is an object; otherwise throws DecodingError naming `what`.
const Json &requireObject(const Json &value, std::string_view what);

// Throws DecodingError saying that `key` has the wrong type.
[[noreturn]] void throwWrongType(std::string_view key);

Json dateToJson(Date date, DateForm form);
Date dateFromJson(const Json &value, std::string_view key, DateForm form);

template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type {};

// Decodes one value strictly; `key` names it in messages.
template <typename T>
T decodeValue(const Json &value, std::string_view key, DateForm form = defaultJsonDateForm)
{
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            throwWrongType(key);
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            throwWrongType(key);
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throwWrongType(key);
            return static_cast<T>(number);
        }
        if (!value.is_number_integer())
            throwWrongType(key);
        const auto number = value.get<std::int64_t>();
        if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (number > 0 &&
             static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
            throwWrongType(key);
        return static_cast<T>(number);
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number())
            throwWrongType(key);
        return value.get<double>();
    } else if constexpr (std::is_same_v<T, Date>) {
        return dateFromJson(value, key, form);
    } else if constexpr (NamedEnum<T>) {
        if (!value.is_string())
            throwWrongType(key);
        return parseEnumOrThrow<T>(value.get_ref<const std::string &>());
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array())
            throwWrongType(key);
        T result;
        result.reserve(value.size());
        for (const auto &element : value)
            result.push_back(decodeValue<typename T::value_type>(element, key, form));
        return result;
    } else if constexpr (DatedRecord<T>) {
        T result{};
        from_json(value, result, form);
        return result;
    } else {
        T result{};
        from_json(value, result);
        return result;
    }
}

// Encodes one value; dates and dated records in `form`.
template <typename T> Json encodeValue(const T &value, DateForm form = defaultJsonDateForm)
{
    if constexpr (std::is_same_v<T, Date>) {
        return dateToJson(value, form);
    } else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        for (const auto &element : value)
            array.push_back(encodeValue(element, form));
        return array;
    } else if constexpr (DatedRecord<T>) {
        Json json;
        to_json(json, value, form);
        return json;
    } else {
        return Json(value);
    }
}

template <typename T>
T readRequired(const Json &object, std::string_view key, DateForm form = defaultJsonDateForm)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw DecodingError("missing key \"" + std::string(key) + "\"");
    return decodeValue<T>(*found, key, form);
}

template <typename T>
std::optional<T> readOptional(const Json &object, std::string_view key, DateForm form = defaultJsonDateForm)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return decodeValue<T>(*found, key, form);
}

template <typename T>
void writeOptional(Json &object, std::string_view key, const std::optional<T> &value,
                   DateForm form = defaultJsonDateForm)
{
    if (value)
        object[std::string(key)] = encodeValue(*value, form);
}

// JSON text with every "/" written "\/", as the platform's JSON writer has it (nlohmann leaves "/" plain).
// Exact on any JSON text: outside strings JSON has no "/", and no escape sequence holds one.
std::string escapeSlashes(std::string_view jsonText);

} // namespace corvane
