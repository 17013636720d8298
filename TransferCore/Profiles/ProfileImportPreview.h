#pragma once

#include "TransferCore/Profiles/ConnectionProfile.h"

#include <string>
#include <vector>

namespace corvane {

// What an import file holds, before anything is saved: the user chooses from it.
struct ProfileImportPreview {
    std::vector<ConnectionProfile> newProfiles; // ids not saved yet, in file order
    std::vector<ConnectionProfile> conflicting; // ids already saved, in file order; saving one replaces it
    std::vector<std::string> skipped;           // one line per server or site left out, saying why
    std::vector<std::string> notes; // one line per server taken with a change the user should know of

    friend bool operator==(const ProfileImportPreview &, const ProfileImportPreview &) = default;
};

} // namespace corvane
