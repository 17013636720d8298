/*
 * Converts a remote-edit session to and from its JSON record. Both directions must agree on the
 * keys and on the date form, or a saved session could not be read back.
 */
#include "TransferCore/RemoteEdit/RemoteEditSession.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

namespace {
// Passed for the nested baseline as well, so that its modification time and openedAt use the same
// form.
constexpr DateForm recordDateForm = DateForm::secondsSince1970;
}

void to_json(nlohmann::json &json, const RemoteEditSession &session)
{
    json = Json::object();
    json["id"] = session.id;
    json["profileID"] = session.profileID;
    json["remotePath"] = session.remotePath;
    json["workingPath"] = session.workingPath;
    json["remoteBaseline"] = encodeValue(session.remoteBaseline, recordDateForm);
    json["syncedDigest"] = session.syncedDigest;
    json["openedAt"] = wholeSecondsSince1970(session.openedAt); // a whole number, as it was recorded
}

void from_json(const nlohmann::json &json, RemoteEditSession &session)
{
    // Fields are assigned one after another, so a failure midway leaves the target partly filled;
    // a caller should drop it then.
    const Json &object = requireObject(json, "a remote-edit session");
    session.id = readRequired<Uuid>(object, "id");
    session.profileID = readRequired<Uuid>(object, "profileID");
    session.remotePath = readRequired<std::string>(object, "remotePath");
    session.workingPath = readRequired<std::string>(object, "workingPath");
    session.remoteBaseline = readRequired<SourceSnapshot>(object, "remoteBaseline", recordDateForm);
    session.syncedDigest = readRequired<std::string>(object, "syncedDigest");
    session.openedAt = readRequired<Date>(object, "openedAt", recordDateForm);
}

} // namespace corvane
