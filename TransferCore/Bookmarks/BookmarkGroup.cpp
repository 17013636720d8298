/*
 * Converts a bookmark group to and from a JSON object, reading into the caller's group field by
 * field. Both functions must keep spelling the keys alike, or what one writes the other cannot
 * read.
 */
#include "TransferCore/Bookmarks/BookmarkGroup.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

void to_json(nlohmann::json &json, const BookmarkGroup &group)
{
    json = Json::object();
    json["id"] = group.id;
    json["name"] = group.name;
    json["sortOrder"] = group.sortOrder;
}

void from_json(const nlohmann::json &json, BookmarkGroup &group)
{
    const Json &object = requireObject(json, "BookmarkGroup");
    group.id = readRequired<Uuid>(object, "id");
    group.name = readRequired<std::string>(object, "name");
    group.sortOrder = readRequired<std::int64_t>(object, "sortOrder");
}

} // namespace corvane
