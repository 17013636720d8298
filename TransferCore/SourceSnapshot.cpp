/*
 * Compares two snapshots of a file by the strongest evidence both hold, and converts snapshots to
 * and from JSON. Reading must use the date form used for writing, or the modification date shifts
 * by 978307200 seconds.
 */
#include "TransferCore/SourceSnapshot.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

SourceSnapshot::Match SourceSnapshot::match(const SourceSnapshot &other) const
{
    if (checksum && other.checksum)
        return *checksum == *other.checksum ? Match::identical : Match::changed;
    if (!size || !other.size)
        return Match::indeterminate;
    if (*size != *other.size)
        return Match::changed;
    // Equal sizes prove nothing alone: 10 and 10 bytes with one date missing is indeterminate,
    // while 10 and 12 bytes is already changed, dates or not.
    if (!modifiedAt || !other.modifiedAt)
        return Match::indeterminate;
    return *modifiedAt == *other.modifiedAt ? Match::consistent : Match::changed;
}

void to_json(nlohmann::json &json, const SourceSnapshot &snapshot, DateForm form)
{
    json = Json::object();
    writeOptional(json, "size", snapshot.size);
    writeOptional(json, "modifiedAt", snapshot.modifiedAt, form);
    writeOptional(json, "checksum", snapshot.checksum);
}

void from_json(const nlohmann::json &json, SourceSnapshot &snapshot, DateForm form)
{
    const Json &object = requireObject(json, "a snapshot");
    snapshot.size = readOptional<std::int64_t>(object, "size");
    snapshot.modifiedAt = readOptional<Date>(object, "modifiedAt", form);
    snapshot.checksum = readOptional<std::string>(object, "checksum");
}

} // namespace corvane
