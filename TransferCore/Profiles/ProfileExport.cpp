/*
 * Copies connection profiles into export entries, writes them as JSON text and reads such text
 * back. Writing is done by hand, member by member, because the layout is fixed, and the JSON
 * library only escapes the strings. Reading goes through the JSON library and the shared field
 * readers, so it does not depend on the layout.
 */
#include "TransferCore/Profiles/ProfileExport.h"

#include "TransferCore/JsonFields.h"

namespace corvane {
namespace {

// A JSON string with the library's escapes, and "/" escaped as well.
std::string jsonString(std::string_view text)
{
    // dump() adds the surrounding quotes; "a/b" comes out as "a\/b", quotes included.
    return escapeSlashes(Json(text).dump());
}

// `value` must already be JSON text, since only `name` is quoted and escaped here.
void appendMember(std::string &out, std::string_view indent, std::string_view name, const std::string &value,
                  bool last)
{
    out.append(indent).append(jsonString(name)).append(" : ").append(value).append(last ? "\n" : ",\n");
}

void appendEntry(std::string &out, const ProfileExport::Entry &entry)
{
    constexpr std::string_view indent = "      ";
    out += "    {\n";
    // Members sorted by name.
    appendMember(out, indent, "authMethod", jsonString(toString(entry.authMethod)), false);
    appendMember(out, indent, "environment", jsonString(toString(entry.environment)), false);
    appendMember(out, indent, "host", jsonString(entry.host), false);
    appendMember(out, indent, "id", jsonString(entry.id.toString()), false);
    // Without a jump server the member is left out, not written as null. It cannot be the last
    // one, or the comma before it would depend on its presence.
    if (entry.jumpProfileID)
        appendMember(out, indent, "jumpProfileID", jsonString(entry.jumpProfileID->toString()), false);
    appendMember(out, indent, "name", jsonString(entry.name), false);
    appendMember(out, indent, "port", std::to_string(entry.port), false);
    appendMember(out, indent, "protocol", jsonString(toString(entry.protocol)), false);
    appendMember(out, indent, "remotePath", jsonString(entry.remotePath), false);
    // Always present and last by name, so this is the one member without a comma.
    appendMember(out, indent, "username", jsonString(entry.username), true);
    out += "    }";
}

ProfileExport::Entry decodeEntry(const Json &json)
{
    const Json &object = requireObject(json, "profile entry");
    ProfileExport::Entry entry;
    entry.id = readRequired<Uuid>(object, "id");
    entry.name = readRequired<std::string>(object, "name");
    entry.protocol = readRequired<TransferProtocol>(object, "protocol");
    entry.host = readRequired<std::string>(object, "host");
    // Any 64-bit number passes here; the importer checks for 1 to 65535.
    entry.port = readRequired<std::int64_t>(object, "port");
    entry.username = readRequired<std::string>(object, "username");
    entry.authMethod = readRequired<AuthMethod>(object, "authMethod");
    entry.remotePath = readRequired<std::string>(object, "remotePath");
    entry.environment = readRequired<ServerEnvironment>(object, "environment");
    entry.jumpProfileID = readOptional<Uuid>(object, "jumpProfileID");
    return entry;
}

} // namespace

ProfileExport ProfileExport::makeEntries(const std::vector<ConnectionProfile> &profiles)
{
    ProfileExport file;
    file.profiles.reserve(profiles.size());
    for (const ConnectionProfile &profile : profiles) {
        // Filled by position, so the order must follow the declaration of Entry. Several
        // neighbours are plain strings, and swapping two of them would still compile.
        file.profiles.push_back(Entry{profile.id(), profile.name, profile.endpoint.transferProtocol,
                                      profile.endpoint.host, profile.endpoint.port, profile.username,
                                      profile.authMethod, profile.remotePath, profile.environment,
                                      profile.jumpProfileID});
    }
    return file;
}

std::string ProfileExport::encoded(const ProfileExport &file)
{
    std::string out = "{\n  \"profiles\" : [\n";
    // The "[" line has already ended, so this second line break makes the blank line of an empty
    // list.
    if (file.profiles.empty())
        out += "\n";
    for (std::size_t i = 0; i < file.profiles.size(); ++i) {
        appendEntry(out, file.profiles[i]);
        // With two entries, the first is followed by a comma and the second by a line break alone.
        out += i + 1 < file.profiles.size() ? ",\n" : "\n";
    }
    out += "  ],\n  \"schemaVersion\" : " + std::to_string(file.schemaVersion) + "\n}";
    return out;
}

ProfileExport ProfileExport::decoded(std::string_view data)
{
    const Json document = Json::parse(data);
    const Json &object = requireObject(document, "the file");
    ProfileExport file;
    // Read before the list, so a file lacking both members is reported for its version.
    file.schemaVersion = readRequired<std::int64_t>(object, "schemaVersion");
    const auto found = object.find("profiles");
    if (found == object.end())
        throw DecodingError("missing key \"profiles\"");
    if (!found->is_array())
        throwWrongType("profiles");
    // One bad entry throws out of the loop and the entries read so far are lost with it.
    for (const Json &entry : *found)
        file.profiles.push_back(decodeEntry(entry));
    return file;
}

} // namespace corvane
