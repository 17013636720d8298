#pragma once

#include "TransferCore/Profiles/ConnectionProfile.h"

#include <string>
#include <vector>

namespace corvane {

// What an import file holds, before anything is saved: the user chooses from it.
struct ProfileImportPreview {
    std::vector<ConnectionProfile> newProfiles; // ids not saved yet, in file order
    std::vector<ConnectionProfile> conflicting; // ids already saved, in file order; saving one replaces it
    std::vector<std::string> skipped;           // one line per site of another client's file left out

    friend bool operator==(const ProfileImportPreview &, const ProfileImportPreview &) = default;
};

} // namespace corvane
