#include "TransferCore/Profiles/ProfileImporter.h"

#include "TransferCore/Profiles/CompetitorImport.h"
#include "TransferCore/Profiles/ProfileExport.h"
#include "TransferCore/UnicodeText.h"

#include <nlohmann/json.hpp>

namespace corvane::ProfileImporter {
namespace {

// The JSON library's message without its "[json.exception.…] " tag.
std::string describe(const nlohmann::json::exception &error)
{
    const std::string_view text = error.what();
    const auto tagEnd = text.find("] ");
    return std::string(text.starts_with('[') && tagEnd != std::string_view::npos ? text.substr(tagEnd + 2)
                                                                                 : text);
}

ProfileExport decodeExport(std::string_view data)
{
    // A broken export (it opens as JSON does) is told what is wrong with it; any other text is no file of a
    // kind Corvane reads, and the JSON parser's complaint would only call it a broken export.
    const std::string_view opening = trimmed(data, Trim::whiteSpaceAndLineBreaks);
    if (!opening.starts_with('{') && !opening.starts_with('[') && !nlohmann::json::accept(data))
        throw ProfileImportError(ProfileImportError::UnknownFormat{});
    try {
        return ProfileExport::decoded(data);
    } catch (const nlohmann::json::exception &error) {
        throw ProfileImportError(ProfileImportError::Unreadable{describe(error)});
    } catch (const DecodingError &error) {
        throw ProfileImportError(ProfileImportError::Unreadable{error.what()});
    }
}

// Why a server named `name` is left out: a host or user name holding a control or format character could
// carry a second line to a server or show one address as another. None when it may be imported.
std::optional<std::string> refusal(const std::string &name, std::string_view host, std::string_view username)
{
    const char *field = firstControlCharacter(host)       ? "host name"
                        : firstControlCharacter(username) ? "user name"
                                                          : nullptr;
    if (field == nullptr)
        return std::nullopt;
    return name + ": its " + field + " holds a line break or another control character";
}

// A name (or a line naming a site) as the preview and the sidebar show it: on one line, with nothing that
// could reorder or hide what is around it.
std::string shownName(std::string_view name)
{
    return displaySafe(name, LineFeeds::replaced);
}

ProfileImportPreview previewSites(ImportedSites sites)
{
    ProfileImportPreview result;
    for (const std::string &line : sites.skipped)
        result.skipped.push_back(shownName(line));
    for (const std::string &line : sites.notes)
        result.notes.push_back(shownName(line));
    for (ConnectionProfile &profile : sites.profiles) {
        profile.name = shownName(profile.name);
        if (auto refused = refusal(profile.name, profile.endpoint.host, profile.username))
            result.skipped.push_back(std::move(*refused));
        else
            result.newProfiles.push_back(std::move(profile));
    }
    return result;
}

} // namespace

void refuseOversized(std::string_view data)
{
    if (static_cast<std::int64_t>(data.size()) > maxFileBytes)
        throw ProfileImportError(ProfileImportError::TooLarge{static_cast<std::int64_t>(data.size())});
}

ProfileImportPreview preview(std::string_view data, const std::unordered_set<Uuid> &existingIDs)
{
    refuseOversized(data);
    if (const auto format = CompetitorImport::detect(data))
        return previewSites(CompetitorImport::read(data, *format));
    const ProfileExport file = decodeExport(data);
    if (file.schemaVersion != supportedSchemaVersion)
        throw ProfileImportError(
            ProfileImportError::UnsupportedSchema{file.schemaVersion, supportedSchemaVersion});
    ProfileImportPreview result;
    std::unordered_set<Uuid> taken;
    for (const ProfileExport::Entry &entry : file.profiles) {
        if (entry.port < 1 || entry.port > 65535)
            throw ProfileImportError(ProfileImportError::InvalidPort{entry.name, entry.port});
        std::string name = shownName(entry.name);
        if (auto refused = refusal(name, entry.host, entry.username)) {
            result.skipped.push_back(std::move(*refused));
            continue;
        }
        // Two servers of one file under one id would be saved as one, the second replacing the first.
        Uuid id = entry.id;
        if (!taken.insert(id).second) {
            id = Uuid::random();
            taken.insert(id);
            result.notes.push_back(name + ": the file gives it the same identifier as a server before it, so "
                                          "it gets a new one");
        }
        // As written otherwise: nothing trimmed or validated, and nothing granted that the file cannot carry.
        ConnectionProfile profile =
            ConnectionProfile({.id = id,
                               .name = std::move(name),
                               .endpoint = Endpoint{entry.host, entry.port, entry.protocol},
                               .username = entry.username,
                               .authMethod = entry.authMethod,
                               .remotePath = entry.remotePath,
                               .environment = entry.environment,
                               .jumpProfileID = entry.jumpProfileID});
        (existingIDs.contains(id) ? result.conflicting : result.newProfiles).push_back(std::move(profile));
    }
    return result;
}

} // namespace corvane::ProfileImporter
