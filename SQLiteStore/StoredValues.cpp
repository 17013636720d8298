/*
 * Converts record fields to column values and back, turning JSON failures into StoreErrors so that
 * the stores' callers meet one error type. Absent optionals are written as NULL.
 */
#include "SQLiteStore/StoredValues.h"

#include "TransferCore/UnicodeText.h"

namespace corvane::stored {

SQLiteValue uuid(const Uuid &id)
{
    return SQLiteValue(id.toString());
}

SQLiteValue uuid(const std::optional<Uuid> &id)
{
    return id ? uuid(*id) : SQLiteValue();
}

SQLiteValue instant(Date date)
{
    return SQLiteValue(wholeSecondsSince1970(date));
}

SQLiteValue instant(const std::optional<Date> &date)
{
    return date ? instant(*date) : SQLiteValue();
}

Uuid uuidColumn(const Row &row, std::string_view column, std::string_view undecodable)
{
    if (const auto id = Uuid::parse(row.text(column)))
        return *id;
    throw StoreError(std::string(undecodable));
}

// Unlike uuidColumn, text that does not parse reads as absent here and does not fail the record.
std::optional<Uuid> optionalUuidColumn(const Row &row, std::string_view column)
{
    if (const auto text = row.optionalText(column))
        return Uuid::parse(*text);
    return std::nullopt;
}

std::optional<Date> optionalInstantColumn(const Row &row, std::string_view column)
{
    if (const auto seconds = row.optionalInt(column))
        return dateFromWholeSecondsSince1970(*seconds);
    return std::nullopt;
}

std::string jsonText(const Json &value)
{
    // dump throws type_error when a string inside the value is not valid UTF-8.
    try {
        return value.dump();
    } catch (const Json::type_error &) {
        throw StoreError("could not encode a stored value");
    }
}

Json jsonValue(const std::string &text)
{
    // Checked ahead of the parser, so that bad bytes give this fixed message and not the parser's
    // own.
    if (!isValidUtf8(text))
        throw StoreError("could not read a stored value");
    try {
        return Json::parse(text);
    } catch (const Json::parse_error &error) {
        throw StoreError(error.what());
    }
}

} // namespace corvane::stored
