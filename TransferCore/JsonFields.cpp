/*
 * Holds the parts of the JSON helpers that need no template: the object check, the error for a
 * wrong type, date conversion and slash escaping. The templates in the header call the date
 * functions for each date field.
 */
#include "TransferCore/JsonFields.h"

namespace corvane {

const Json &requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        throw DecodingError(std::string(what) + " is not a keyed object");
    return value;
}

std::string escapeSlashes(std::string_view jsonText)
{
    std::string result;
    result.reserve(jsonText.size());
    for (const char c : jsonText) {
        if (c == '/')
            result += "\\/";
        else
            result += c;
    }
    return result;
}

void throwWrongType(std::string_view key)
{
    throw DecodingError("\"" + std::string(key) + "\" has the wrong type");
}

Json dateToJson(Date date, DateForm form)
{
    return storedSeconds(date, form);
}

Date dateFromJson(const Json &value, std::string_view key, DateForm form)
{
    // A non-number is a type error; a number that yields no date gets its own message below.
    if (!value.is_number())
        throwWrongType(key);
    if (auto date = dateFromStoredSeconds(value.get<double>(), form))
        return *date;
    throw DecodingError("\"" + std::string(key) + "\" is not a representable date");
}

} // namespace corvane
