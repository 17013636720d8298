#include "TransferCore/Profiles/ProfileImporter.h"

#include "TransferCore/Profiles/CompetitorImport.h"
#include "TransferCore/Profiles/ProfileExport.h"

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
    try {
        return ProfileExport::decoded(data);
    } catch (const nlohmann::json::exception &error) {
        throw ProfileImportError(ProfileImportError::Unreadable{describe(error)});
    } catch (const DecodingError &error) {
        throw ProfileImportError(ProfileImportError::Unreadable{error.what()});
    }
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
    if (const auto format = CompetitorImport::detect(data)) {
        ImportedSites sites = CompetitorImport::read(data, *format);
        return ProfileImportPreview{std::move(sites.profiles), {}, std::move(sites.skipped)};
    }
    const ProfileExport file = decodeExport(data);
    if (file.schemaVersion != supportedSchemaVersion)
        throw ProfileImportError(
            ProfileImportError::UnsupportedSchema{file.schemaVersion, supportedSchemaVersion});
    ProfileImportPreview result;
    for (const ProfileExport::Entry &entry : file.profiles) {
        if (entry.port < 1 || entry.port > 65535)
            throw ProfileImportError(ProfileImportError::InvalidPort{entry.name, entry.port});
        // As written: nothing trimmed or validated, and nothing granted that the file cannot carry.
        ConnectionProfile profile(entry.id, entry.name, Endpoint{entry.host, entry.port, entry.protocol},
                                  entry.username, entry.authMethod, std::nullopt, std::nullopt,
                                  entry.remotePath, std::nullopt, entry.environment, std::nullopt,
                                  std::nullopt, false, entry.jumpProfileID, false);
        (existingIDs.contains(entry.id) ? result.conflicting : result.newProfiles)
            .push_back(std::move(profile));
    }
    return result;
}

} // namespace corvane::ProfileImporter
