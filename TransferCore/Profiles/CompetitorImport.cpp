#include "TransferCore/Profiles/CompetitorImport.h"

#include "TransferCore/Profiles/CyberduckBookmarks.h"
#include "TransferCore/Profiles/FileZillaSiteManager.h"
#include "TransferCore/Profiles/ProfileImporter.h"
#include "TransferCore/Profiles/SSHConfig.h"
#include "TransferCore/UnicodeText.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::CompetitorImport {
namespace {

constexpr std::size_t detectionBytes = 2048;
constexpr std::size_t detectionLines = 40;

// The user's home folder: $HOME, else the account database's entry.
std::string homeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

} // namespace

std::optional<Format> detect(std::string_view data)
{
    const std::string head = decodeLossy(data.substr(0, detectionBytes));
    // A JSON object is our own export file, whatever its texts hold: a server named "<plist" must not turn
    // the user's export into a bookmark file.
    if (trimmed(head, Trim::whiteSpaceAndLineBreaks).starts_with('{'))
        return std::nullopt;
    if (head.find("<FileZilla3") != std::string::npos)
        return Format::fileZilla;
    if (head.find("<plist") != std::string::npos || data.starts_with("bplist"))
        return Format::cyberduck;
    const std::vector<std::string_view> lines = nonEmptyLines(head);
    bool comments = false;
    for (std::size_t i = 0; i < std::min(lines.size(), detectionLines); ++i) {
        const std::string_view line = trimmed(lines[i], Trim::whiteSpaceAndLineBreaks);
        comments = comments || line.starts_with('#');
        if (line.empty() || line.starts_with('#'))
            continue;
        return SSHConfig::opensWithKeyword(line) ? std::optional(Format::sshConfig) : std::nullopt;
    }
    // A configuration whose hosts are all commented out (or that begins with a long comment) is still one.
    return comments ? std::optional(Format::sshConfig) : std::nullopt;
}

ImportedSites read(std::string_view data, Format format)
{
    ProfileImporter::refuseOversized(data);
    switch (format) {
    case Format::fileZilla:
        return FileZillaSiteManager::read(data);
    case Format::cyberduck:
        return CyberduckBookmarks::read(data);
    case Format::sshConfig:
        break;
    }
    SSHConfig::Parsed parsed = SSHConfig::parse(decodeLossy(data));
    return SSHConfig::profiles(parsed.hosts, std::move(parsed.skipped), homeFolder());
}

} // namespace corvane::CompetitorImport
