/*
 * Packs files into a zip, unpacks and tests archives, and moves unpacked items to their
 * destination. Work that writes files happens in a fresh temporary folder held by a FolderGuard,
 * so a failure removes it. On success pack and unpack release the folder to the caller along with
 * the paths made in it; deliver takes such a folder and its items and removes the folder after the
 * moves.
 */
#include "LocalFS/ArchiveJobs.h"

#include "LocalFS/LocalDirectoryListing.h"
#include "LocalFS/LocalFileService.h"
#include "LocalFS/LocalTreeRemoval.h"
#include "TransferCore/Archives/ArchiveEntryNames.h"
#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/PathText.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace corvane::ArchiveJobs {
namespace {

// Removes the working folder when the work that owns it fails, unless released first.
class FolderGuard {
public:
    explicit FolderGuard(std::string folder) : folder_(std::move(folder)) {}
    // Two guards with the same path would both remove it, the first while the other's work still
    // needs the folder.
    FolderGuard(const FolderGuard &) = delete;
    FolderGuard &operator=(const FolderGuard &) = delete;
    ~FolderGuard()
    {
        if (!folder_.empty())
            removeWorkingFolder(folder_);
    }
    const std::string &path() const { return folder_; }
    // Leaves the path empty, which the destructor reads as nothing to remove.
    std::string release() { return std::exchange(folder_, {}); }

private:
    std::string folder_;
};

// The code of the disk's refusal to create over an existing item.
const std::string fileExistsCode = "NSCocoaErrorDomain." + std::to_string(LocalErrorMapping::writeFileExists);

} // namespace

// Any TransferError counts as nothing there, so false does not prove the name is free; deliver
// still handles a rename refused because the item exists.
bool somethingAt(FileService &service, const std::string &path)
{
    try {
        service.stat(path, {});
        return true;
    } catch (const TransferError &) {
        return false;
    }
}

std::string makeWorkingFolder(std::string_view prefix)
{
    std::error_code failure;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(failure);
    if (failure)
        throw LocalErrorMapping::fromErrno(failure.value(), FileAccess::writing, "the temporary folder");
    // The result is not checked here: if the folder is still absent, mkdtemp fails and its errno
    // is reported.
    std::filesystem::create_directories(temporary, failure);
    std::string pattern = (temporary / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp creates the folder and overwrites the six X in place, so "/tmp/corvane-pack-XXXXXX"
    // becomes the real path, such as "/tmp/corvane-pack-a1B2c3".
    if (::mkdtemp(pattern.data()) == nullptr)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, temporary.string());
    return pattern;
}

// Runs in FolderGuard's destructor, possibly while another exception is in flight, so a failure is
// logged and never thrown.
void removeWorkingFolder(const std::string &folder) noexcept
{
    try {
        LocalTreeRemoval::remove(folder, folder);
    } catch (...) {
        logCurrentFailure("archives", "removing the working folder " + folder);
    }
}

Made pack(const std::vector<PackSource> &sources, const std::string &archiveName, std::stop_token stop)
{
    FolderGuard folder(makeWorkingFolder("corvane-pack-"));
    const std::string archive = PathText::join(folder.path(), archiveName);

    std::vector<ZipArchive::PackedFile> files;
    const TreeWalk walk(std::make_shared<LocalFileService>(), packWalkLimits);
    for (const PackSource &source : sources) {
        // A source that is neither a file nor a directory is skipped without an error.
        if (source.entry.kind == RemoteEntry::Kind::file) {
            files.push_back({source.path, source.entry.name});
        } else if (source.entry.kind == RemoteEntry::Kind::directory) {
            const TreeWalk::Collected found = walk.collect(
                source.path,
                [](const TreeWalk::Found &item) { return item.entry.kind == RemoteEntry::Kind::file; }, stop);
            // A walk that ended early or met something unreadable fails the whole job, so an
            // archive never silently lacks files of a folder.
            if (found.report.ending != TreeWalk::Ending::completed || found.report.unreadable != 0)
                throw Failure(source.entry.name +
                              " could not be read all the way through, so it was not packed.");
            // Entries keep the folder's name in front: "2024/a.jpg" found in the source "photos"
            // is stored as "photos/2024/a.jpg". Only files are collected, so empty subfolders
            // leave no entry.
            for (const TreeWalk::Found &item : found.found)
                files.push_back({item.path, source.entry.name + "/" + item.relativePath});
        }
    }
    if (files.empty())
        throw Failure("There are no files to pack — a folder with nothing in it makes an empty archive.");
    ZipArchive::write(files, archive, stop);
    return {folder.release(), {archive}};
}

Made unpack(const std::string &archivePath, ArchiveKind kind, std::stop_token stop,
            const std::string &archiver)
{
    FolderGuard folder(makeWorkingFolder("corvane-unpack-"));
    if (kind == ArchiveKind::zip)
        ZipArchive::extract(archivePath, folder.path(), stop);
    else
        ExternalArchive::unpack(archivePath, folder.path(), stop, archiver);

    // A folder that cannot be listed delivers nothing.
    std::vector<std::string> items;
    // After a failed listing the folder is still handed over with no items, and deliver then only
    // removes it.
    try {
        for (const RemoteEntry &entry : LocalDirectoryListing::lenient(folder.path()).entries)
            items.push_back(PathText::join(folder.path(), entry.name));
    } catch (const TransferError &) {
        logCurrentFailure("archives", "listing what was unpacked");
    }
    return {folder.release(), std::move(items)};
}

// The zip test looks at the path and the other test at the name, so "/tmp/a.zip" is a zip whatever
// name is given. Zip comes first, which keeps such files with ZipArchive even if isArchiveName
// accepts them too.
std::optional<ArchiveKind> kindOf(std::string_view path, std::string_view name)
{
    if (lowercasedExtension(PathText::lastComponent(path)) == "zip")
        return ArchiveKind::zip;
    if (ArchiveEntryNames::isArchiveName(name))
        return ArchiveKind::external;
    return std::nullopt;
}

// A zip is tested by extracting it in full; a failure there throws. The guard is never released,
// so the extracted files go on success as well, and the result is the number of entries read from
// the archive.
std::int64_t test(const std::string &archivePath, ArchiveKind kind, std::stop_token stop,
                  const std::string &archiver)
{
    if (kind == ArchiveKind::external)
        return ExternalArchive::test(archivePath, stop, archiver);
    FolderGuard folder(makeWorkingFolder("corvane-test-"));
    ZipArchive::extract(archivePath, folder.path(), stop);
    return static_cast<std::int64_t>(ZipArchive::readEntries(archivePath).size());
}

// One refused item does not stop the rest: a TransferError from its rename is sorted into taken or
// failures and the loop goes on.
Delivery deliver(const std::string &workingFolder, const std::vector<std::string> &items,
                 const std::string &folder, FileService &destination, std::stop_token stop)
{
    Delivery delivery;
    for (const std::string &item : items) {
        const std::string name(PathText::lastComponent(item));
        const std::string target = PathText::join(folder, name);
        if (somethingAt(destination, target)) {
            delivery.taken.push_back(name);
            continue;
        }
        try {
            destination.rename(item, target, stop);
            delivery.delivered.push_back(name);
        } catch (const TransferError &error) {
            // Taken between the look and the move: still a name that was there.
            if (error.protocolCode() == fileExistsCode)
                delivery.taken.push_back(name);
            else
                delivery.failures.push_back(error.message());
        }
    }
    // Whatever was not moved, such as an item whose name was taken, is deleted with the folder, so
    // nothing can be delivered from it a second time.
    removeWorkingFolder(workingFolder);
    return delivery;
}

} // namespace corvane::ArchiveJobs
