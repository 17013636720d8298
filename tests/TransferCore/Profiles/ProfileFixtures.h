#pragma once

// Helpers shared by the profile tests: the hand-written fixtures under tests/fixtures/profiles.

#include "TransferCore/Profiles/ImportedSites.h"
#include "tests/support/Fixtures.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace corvane::test {

inline std::filesystem::path profileFixture(const std::string &relative)
{
    return fixturePath("profiles/" + relative);
}

inline std::string readProfileFixture(const std::string &relative)
{
    return readFixture("profiles/" + relative);
}

// Whether `needle` appears anywhere in what the import produced: every text field of every profile and every
// skipped line.
inline bool importMentions(const ImportedSites &sites, const std::string &needle)
{
    const auto has = [&](const std::string &text) { return text.find(needle) != std::string::npos; };
    for (const ConnectionProfile &profile : sites.profiles) {
        if (has(profile.name) || has(profile.endpoint.host) || has(profile.username) ||
            has(profile.remotePath) || has(profile.privateKeyPath.value_or("")) || profile.credentialRef)
            return true;
    }
    for (const std::string &line : sites.skipped) {
        if (has(line))
            return true;
    }
    return false;
}

} // namespace corvane::test
