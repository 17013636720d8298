#pragma once

// The blocking halves of packing files of this computer into a ZIP archive, unpacking an archive, and handing
// what was made to a folder.
//
// Packing and unpacking never write where the user looks: each makes a private working folder in the
// temporary folder ($TMPDIR, else /tmp) with mkdtemp ("corvane-pack-XXXXXX", "corvane-unpack-XXXXXX", mode
// 0700, so nobody else can swap an item in), writes there, and returns what it made. Delivery then moves each
// made item into the destination folder without ever replacing anything: a name that is taken is left alone
// and reported, and a move across file systems (the temporary folder is often a tmpfs) copies exclusively
// and removes the original, through the destination service's rename (the local disk's uses
// renameat2(RENAME_NOREPLACE) and LocalCrossDeviceMove). The working folder goes only after every move has
// been tried.
//
// Every function blocks on the disk (and, for other formats than ZIP, on the system archiver): call them off
// the GUI thread. They share no state.

#include "LocalFS/ExternalArchive.h"
#include "TransferCore/FileService.h"
#include "TransferCore/TreeWalk.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ArchiveJobs {

// A refusal or failure of packing or unpacking; its description is the sentence shown to the user. The
// archive readers' and writers' own failures and the disk's TransferErrors pass through unchanged.
class Failure : public std::exception {
public:
    explicit Failure(std::string description) : description_(std::move(description)) {}
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

// Whether `service` finds something at `path`; false also when it cannot tell. Blocks.
bool somethingAt(FileService &service, const std::string &path);

// A new private folder "<prefix>XXXXXX" in the temporary folder, made with its parents; throws the disk's
// TransferError.
std::string makeWorkingFolder(std::string_view prefix);

// Removes a working folder with whatever is left in it. A failure is logged and counted, never thrown.
void removeWorkingFolder(const std::string &folder) noexcept;

// What a pack or unpack made: its working folder and the full paths of the items to deliver.
struct Made {
    std::string folder;
    std::vector<std::string> items;
};

// One target of the pack command.
struct PackSource {
    std::string path; // on this computer
    RemoteEntry entry;
};

// How far the walk of a packed folder goes: 16 levels below it and 20,000 files.
inline constexpr TreeWalk::Limits packWalkLimits{.maxDepth = 16, .maxEntries = 20'000};

// Packs `sources` into "<working folder>/<archiveName>": a file as its name, a folder as one entry for each
// file below it ("<folder name>/<relative path>", in the walk's order; empty folders leave nothing), anything
// else skipped. A folder walked only in part (a limit, a folder that could not be listed) refuses the whole
// pack with "<folder name> could not be read all the way through, so it was not packed."; nothing to pack
// with "There are no files to pack — a folder with nothing in it makes an empty archive.". After any failure
// the working folder is gone.
Made pack(const std::vector<PackSource> &sources, const std::string &archiveName, std::stop_token stop);

// The two readers an archive is unpacked with.
enum class ArchiveKind {
    zip,      // the system's own ZIP reader
    external, // the system archiver (the tar family, 7z, rar)
};

// The reader of the archive at `path`, whose entry is named `name`: the ZIP reader when the path ends in
// ".zip" in any case, the system archiver for the other names it opens (ArchiveEntryNames::isArchiveName),
// none for anything else. Pure.
std::optional<ArchiveKind> kindOf(std::string_view path, std::string_view name);

// Reads the archive all the way through and returns the number of its entries. A ZIP archive is unpacked
// into a new "corvane-test-XXXXXX", which goes again whatever happens, and counted by its central directory;
// other archives go through ExternalArchive::test. Throws the first failure the reader or the archiver found,
// or the disk's TransferError when the working folder cannot be made.
std::int64_t test(const std::string &archivePath, ArchiveKind kind, std::stop_token stop,
                  const std::string &archiver = std::string(ExternalArchive::defaultArchiver));

// Unpacks the archive into a new "corvane-unpack-XXXXXX" and returns the items directly inside it, in the
// order the folder lists them. After a failure the working folder is gone.
Made unpack(const std::string &archivePath, ArchiveKind kind, std::stop_token stop,
            const std::string &archiver = std::string(ExternalArchive::defaultArchiver));

// How a delivery went: the names moved into place, those left alone because something of that name was
// there, and the texts of the moves that failed for another reason.
struct Delivery {
    std::vector<std::string> delivered;
    std::vector<std::string> taken;
    std::vector<std::string> failures;
};

// Moves each of `items`, in order, to `folder` + "/" + its last component through `destination` (its rename
// must never replace), then removes `workingFolder` with whatever is left in it.
Delivery deliver(const std::string &workingFolder, const std::vector<std::string> &items,
                 const std::string &folder, FileService &destination, std::stop_token stop);

} // namespace corvane::ArchiveJobs
