/*
 * Converts listed attributes to and from a directory entry and their stored JSON. Only the date
 * depends on the form passed in; the writer leaves out absent values and an exact precision, and
 * the reader restores both.
 */
#include "TransferCore/ListedAttributes.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

RemoteEntry ListedAttributes::sourceEntry(std::string name) const
{
    // The target knowledge is not carried over, so converting back with of() gives notListed.
    return RemoteEntry{std::move(name), kind, size, modifiedAt, permissions, modifiedPrecision};
}

ListedAttributes ListedAttributes::of(const RemoteEntry &entry)
{
    return ListedAttributes{entry.kind,        entry.size,        entry.modifiedAt,
                            entry.permissions, Target::notListed, entry.modifiedPrecision};
}

void to_json(nlohmann::json &json, const ListedAttributes &listed, DateForm form)
{
    // Assigns a new object, so nothing that json held before remains.
    json = Json{{"kind", listed.kind}, {"target", listed.target}};
    writeOptional(json, "size", listed.size);
    writeOptional(json, "modifiedAt", listed.modifiedAt, form);
    writeOptional(json, "permissions", listed.permissions);
    if (listed.modifiedPrecision != DatePrecision::exact)
        json["modifiedPrecision"] = listed.modifiedPrecision;
}

void from_json(const nlohmann::json &json, ListedAttributes &listed, DateForm form)
{
    const Json &object = requireObject(json, "listed attributes");
    listed.kind = readRequired<RemoteEntry::Kind>(object, "kind");
    listed.target = readRequired<ListedAttributes::Target>(object, "target");
    listed.size = readOptional<std::int64_t>(object, "size");
    listed.modifiedAt = readOptional<Date>(object, "modifiedAt", form);
    listed.permissions = readOptional<std::uint16_t>(object, "permissions");
    // A missing or null key reads as exact, which matches what the writer leaves out; an unknown
    // name still throws.
    listed.modifiedPrecision =
        readOptional<DatePrecision>(object, "modifiedPrecision").value_or(DatePrecision::exact);
}

} // namespace corvane
