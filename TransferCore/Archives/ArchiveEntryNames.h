#pragma once

// Two pieces of policy every archive feature shares: which file names are archives the system archiver can
// browse, and whether the entry names an archive lists can safely become files under a destination folder.
// Archives come from anywhere, so their names are hostile until checked: an absolute path, a ".." piece or a
// backslash could put a file outside the destination ("zip slip"), a control character could disguise a
// name, and two names that differ only in case or Unicode form would overwrite each other on a
// case-insensitive volume. Pure text logic, no file-system access; safe from any thread.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ArchiveEntryNames {

// The refusal of one entry name: `name` exactly as the archive lists it, `reason` why it is refused. Its
// description is the sentence the user sees.
class Refusal : public std::exception {
public:
    Refusal(std::string name, std::string reason);

    const std::string &name() const { return name_; }
    const std::string &reason() const { return reason_; }
    // "the archive contains <name>, which <reason>"
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const Refusal &lhs, const Refusal &rhs)
    {
        return lhs.name_ == rhs.name_ && lhs.reason_ == rhs.reason_;
    }

private:
    std::string name_;
    std::string reason_;
    std::string description_;
};

// Whether `name`, lower-cased, ends with "." and one of the browsable extensions ("tar.gz", "tar.bz2",
// "tar.xz", "tgz", "tbz2", "tbz", "txz", "tar", "7z", "rar"). ZIP files are recognised by their callers.
bool isArchiveName(std::string_view name);

// Throws the Refusal of the first name in `names` that is unsafe under the folder `destination` or that
// collides with an earlier name on a case-insensitive volume (the same name listed twice does not collide).
// Touches no file.
void check(const std::vector<std::string> &names, std::string_view destination);

// `name` without one trailing "/", if it has one.
std::string_view trimmed(std::string_view name);

// Whether a "." piece inside a name is passed over or refused as traversal.
enum class DotPieces {
    passed,
    refused,
};

// Why the entry whose trimmed name is `trimmedName` cannot become a file under `destination`, or none: "has
// no name", "is an absolute path", "uses a Windows separator, which would become part of a file name",
// "contains <the UnsafeName's text>" for a refused piece, or "would be written outside the destination".
// The checks every archive reader shares, in that order.
std::optional<std::string> unsafeReason(std::string_view trimmedName, std::string_view destination,
                                        DotPieces dots);

} // namespace corvane::ArchiveEntryNames
