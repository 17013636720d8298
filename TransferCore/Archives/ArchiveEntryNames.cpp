/*
 * Decides by text alone which file names count as browsable archives and which entry names can
 * become files under a folder. The check over a whole list strips one trailing slash from each
 * name, tests its pieces and resulting path, then looks up its folded key among those of the names
 * before it. The first problem found is thrown with the name as listed, so names after it go
 * unexamined.
 */
#include "TransferCore/Archives/ArchiveEntryNames.h"

#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <array>
#include <unordered_map>

namespace corvane::ArchiveEntryNames {
namespace {

constexpr std::array<std::string_view, 10> browsableExtensions{"tar.gz", "tar.bz2", "tar.xz", "tgz", "tbz2",
                                                               "tbz",    "txz",     "tar",    "7z",  "rar"};

} // namespace

Refusal::Refusal(std::string name, std::string reason)
    : name_(std::move(name)), reason_(std::move(reason)),
      description_("the archive contains " + name_ + ", which " + reason_)
{}

bool isArchiveName(std::string_view name)
{
    // Only ASCII letters can make up one of the extensions, so lower-casing ASCII is enough to compare.
    const std::string lowered = asciiLowercased(name);
    // The size test guards the index that follows it and requires a dot before the extension.
    // "backup.tar.gz" has 13 characters and "tar.gz" 6, so position 6 must be a dot; "mytar" fails
    // because a "y" stands there.
    for (const auto extension : browsableExtensions)
        if (lowered.size() > extension.size() && lowered.ends_with(extension) &&
            lowered[lowered.size() - extension.size() - 1] == '.')
            return true;
    return false;
}

std::string_view trimmed(std::string_view name)
{
    if (name.ends_with('/'))
        name.remove_suffix(1);
    return name;
}

std::optional<std::string> unsafeReason(std::string_view trimmedName, std::string_view destination,
                                        DotPieces dots)
{
    if (trimmedName.empty())
        return "has no name";
    if (trimmedName.starts_with('/') || trimmedName.starts_with('~'))
        return "is an absolute path";
    if (trimmedName.find('\\') != std::string_view::npos)
        return "uses a Windows separator, which would become part of a file name";
    for (const auto piece : PathText::components(trimmedName)) {
        if (piece == "." && dots == DotPieces::passed)
            continue;
        if (const auto unsafe = PathSafety::checkName(piece))
            return "contains " + toString(*unsafe);
    }
    // With ".." pieces refused above no name should fail this; it states the promise the pieces serve.
    const std::string root = PathText::standardized(destination);
    const std::string target = PathText::standardized(PathText::join(destination, trimmedName));
    // Without the closing slash, a destination of "/tmp/out" would accept "/tmp/outside" as lying
    // inside it. A root of "/" keeps its single slash.
    const std::string rootWithSlash = root.ends_with('/') ? root : root + "/";
    if (target != root && !target.starts_with(rootWithSlash))
        return "would be written outside the destination";
    return std::nullopt;
}

void check(const std::vector<std::string> &names, std::string_view destination)
{
    // The mapped views point into the strings of `names`, which outlive this map.
    std::unordered_map<std::string, std::string_view> earlierByKey;
    for (const auto &name : names) {
        const std::string_view trimmedName = trimmed(name);
        if (auto reason = unsafeReason(trimmedName, destination, DotPieces::passed))
            throw Refusal(name, std::move(*reason));
        // An existing key keeps its first name, so each later name is compared with the earliest
        // one. "docs" and "docs/" are equal once trimmed and pass as one name listed twice.
        const auto [earlier, inserted] =
            earlierByKey.try_emplace(PathSafety::foldedKey(trimmedName), trimmedName);
        if (!inserted && earlier->second != trimmedName)
            throw Refusal(name,
                          "collides with " + std::string(earlier->second) + " on a case-insensitive volume");
    }
}

} // namespace corvane::ArchiveEntryNames
