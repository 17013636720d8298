/*
 * Converts a favourite folder to and from a JSON object; the keys must stay alike in both
 * functions for a written record to read back.
 */
#include "TransferCore/Bookmarks/FavoritePath.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

void to_json(nlohmann::json &json, const FavoritePath &favorite)
{
    json = Json::object();
    json["id"] = favorite.id;
    json["profileID"] = favorite.profileID;
    json["label"] = favorite.label;
    json["remotePath"] = favorite.remotePath;
    writeOptional(json, "localPath", favorite.localPath);
}

void from_json(const nlohmann::json &json, FavoritePath &favorite)
{
    const Json &object = requireObject(json, "FavoritePath");
    favorite.id = readRequired<Uuid>(object, "id");
    favorite.profileID = readRequired<Uuid>(object, "profileID");
    favorite.label = readRequired<std::string>(object, "label");
    favorite.remotePath = readRequired<std::string>(object, "remotePath");
    // Assigned even when the key is missing, so a record being reused loses its old local folder.
    favorite.localPath = readOptional<std::string>(object, "localPath");
}

} // namespace corvane
