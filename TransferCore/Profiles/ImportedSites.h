#pragma once

#include "TransferCore/Profiles/ConnectionProfile.h"

#include <string>
#include <vector>

namespace corvane {

// What reading another client's site list gives: a profile per site that could be taken over, in file
// order, a plain-language line on everything that was not, and one on each site taken over with a
// difference the user should know of.
struct ImportedSites {
    std::vector<ConnectionProfile> profiles;
    std::vector<std::string> skipped;
    std::vector<std::string> notes;

    friend bool operator==(const ImportedSites &, const ImportedSites &) = default;
};

// The profile an importer makes for one site: a fresh random id, the site's own fields, and nothing that
// grants anything: no credential reference, no jump host, no group, local folder or CA file, environment
// development, and neither plain FTP nor remote commands acknowledged.
ConnectionProfile importedProfile(std::string name, Endpoint endpoint, std::string username,
                                  AuthMethod authMethod, std::optional<std::string> privateKeyPath,
                                  std::string remotePath);

} // namespace corvane
