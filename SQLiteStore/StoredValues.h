#pragma once

// How record fields become column values and back: identifiers as upper-case UUID text, instants as whole
// seconds since 1970 (the fraction dropped toward zero), enumerations by case name, structured values as
// compact JSON text. Readers that meet a value they cannot take throw StoreError with the record's
// "could not be decoded" message, or the Row error naming the column when its kind is wrong.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "SQLiteStore/Row.h"
#include "SQLiteStore/SQLiteValue.h"
#include "SQLiteStore/StoreError.h"
#include "TransferCore/DecodingError.h"
#include "TransferCore/EnumText.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/StoredDate.h"
#include "TransferCore/Uuid.h"

namespace corvane::stored {

SQLiteValue uuid(const Uuid &id);
SQLiteValue uuid(const std::optional<Uuid> &id);
SQLiteValue instant(Date date);
SQLiteValue instant(const std::optional<Date> &date);

template <NamedEnum E> SQLiteValue name(E value)
{
    return SQLiteValue(toString(value));
}

// The identifier in a text column; text that is no identifier throws StoreError(undecodable).
Uuid uuidColumn(const Row &row, std::string_view column, std::string_view undecodable);
// The identifier when the column holds text that is one; nothing otherwise.
std::optional<Uuid> optionalUuidColumn(const Row &row, std::string_view column);
// The date when the column holds an integer number of seconds since 1970; nothing otherwise.
std::optional<Date> optionalInstantColumn(const Row &row, std::string_view column);

template <NamedEnum E> E enumColumn(const Row &row, std::string_view column, std::string_view undecodable)
{
    if (const auto value = parseEnum<E>(row.text(column)))
        return *value;
    throw StoreError(std::string(undecodable));
}

// Every row through `decode`, in order; the first failure fails the whole list.
template <class Decode> auto decodedRows(const std::vector<Row> &rows, Decode decode)
{
    std::vector<std::invoke_result_t<Decode, const Row &>> records;
    records.reserve(rows.size());
    for (const Row &row : rows)
        records.push_back(decode(row));
    return records;
}

// Compact JSON text of `value`; text that is no valid UTF-8 throws StoreError "could not encode a stored
// value".
std::string jsonText(const Json &value);
// The value of stored JSON text. Text that is no valid UTF-8 throws StoreError "could not read a stored
// value"; malformed JSON or JSON of the wrong shape throws StoreError with the JSON reader's or the record
// decoder's own message.
Json jsonValue(const std::string &text);

// Parsed stored JSON as T; JSON of the wrong shape throws StoreError with the record decoder's message.
template <class T> T decodedJson(const Json &value, std::string_view column)
{
    try {
        return decodeValue<T>(value, column);
    } catch (const DecodingError &error) {
        throw StoreError(error.what());
    }
}

template <class T> T jsonColumn(const std::string &text, std::string_view column)
{
    return decodedJson<T>(jsonValue(text), column);
}

} // namespace corvane::stored
