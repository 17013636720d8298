#pragma once

// Helpers shared by the profile tests: the hand-written fixtures under tests/fixtures/profiles.

#include "TransferCore/Profiles/ImportedSites.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace corvane::test {

// The fixtures folder: beside this header when the compiler names it by its absolute path, else found by
// walking up from the test program (a compiler cache may give headers paths relative to the build folder).
inline std::filesystem::path profileFixturesFolder()
{
    const std::filesystem::path here(__FILE__);
    if (here.is_absolute())
        return here.parent_path().parent_path().parent_path() / "fixtures" / "profiles";
    std::error_code error;
    for (auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        // The header's path as given relative to the build folder, or a source tree around the build folder.
        if (std::filesystem::exists(folder / here))
            return (folder / here).parent_path().parent_path().parent_path() / "fixtures" / "profiles";
        const auto candidate = folder / "tests" / "fixtures" / "profiles";
        if (std::filesystem::is_directory(candidate))
            return candidate;
        if (folder == folder.root_path())
            break;
    }
    return std::filesystem::path("tests") / "fixtures" / "profiles";
}

inline std::filesystem::path profileFixture(const std::string &relative)
{
    return profileFixturesFolder() / relative;
}

inline std::string readProfileFixture(const std::string &relative)
{
    std::ifstream in(profileFixture(relative), std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + relative);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
