/*
 * Presents an archive as a read-only tree held in two maps: one from a folder's key to its sorted
 * children, one from a key to its node. Both are filled once in the constructor, and locations are
 * turned into the same slash-separated keys before any lookup. Opening a file is the one operation
 * that goes back to the backing: it extracts the entry into a temporary folder, opens the result
 * and hands both to the reader. The folder therefore lives as long as the reader needs it, and a
 * failure on the way removes it.
 */
#include "TransferCore/Archives/ArchiveFileService.h"

#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"
#include "TransferCore/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace corvane {
namespace {

TransferError notFound(std::string message)
{
    return TransferError(TransferErrorCategory::notFound, std::nullopt, std::move(message));
}

RemoteEntry entryNamed(std::string_view name, RemoteEntry::Kind kind, std::optional<std::int64_t> size,
                       std::optional<Date> modifiedAt = std::nullopt)
{
    return RemoteEntry{std::string(name), kind, size, modifiedAt, std::nullopt};
}

// A working folder of one read, removed with everything in it when the object goes.
class WorkingFolder {
public:
    // mkdir fails when the path already exists, so a folder made by someone else is never adopted.
    // If it throws, the destructor does not run and nothing is removed.
    WorkingFolder()
    {
        path_ = (std::filesystem::temp_directory_path() / ("corvane-archive-" + Uuid::random().toString()))
                    .string();
        if (::mkdir(path_.c_str(), 0700) != 0)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, path_);
    }
    ~WorkingFolder()
    {
        // The overload taking an error code reports a failed removal there instead of throwing,
        // which in a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would name the same folder, and the first of the two to go would delete the files
    // under the other.
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Reads one extracted entry; owns the working folder it lies in, which goes with close() or the reader.
class ExtractedReader final : public ByteReader {
public:
    ExtractedReader(FileDescriptor file, std::unique_ptr<WorkingFolder> folder, std::string path)
        : file_(std::move(file)), folder_(std::move(folder)), path_(std::move(path))
    {}

    // Makes one successful read(2), so the result may be shorter than `maxLength` before the end
    // of the file. For a nonzero length, an empty result means the end has been reached.
    Bytes read(std::size_t maxLength, std::stop_token stop) override
    {
        throwIfStopRequested(stop);
        Bytes bytes(maxLength);
        const ssize_t got = retryInterrupted([&] { return ::read(file_.get(), bytes.data(), bytes.size()); });
        if (got < 0)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, path_);
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }

    void close() noexcept override
    {
        file_.reset();
        folder_.reset();
    }

private:
    // Members are destroyed in reverse order, so without close() the folder is removed while this
    // descriptor is still open. POSIX allows that: the file's data stays until the descriptor is
    // closed.
    FileDescriptor file_;
    std::unique_ptr<WorkingFolder> folder_;
    std::string path_;
};

} // namespace

std::vector<ArchiveBackingEntry> ZipBacking::entries()
{
    // Reads the directory from disk on each call; nothing is kept between calls.
    std::vector<ArchiveBackingEntry> listed;
    for (const auto &entry : ZipArchive::readEntries(archivePath_)) {
        std::optional<Date> modifiedAt;
        if (entry.modifiedAt)
            modifiedAt = dateFromWholeSecondsSince1970(*entry.modifiedAt);
        listed.push_back({entry.name, entry.uncompressedSize, modifiedAt});
    }
    return listed;
}

void ZipBacking::extract(const std::string &key, const std::string &folder, std::stop_token stop)
{
    ZipArchive::extractOne(archivePath_, key, folder, std::move(stop));
}

ArchiveFileService::ArchiveFileService(std::string archivePath, std::unique_ptr<ArchiveBacking> backing)
    : archivePath_(std::move(archivePath)), backing_(std::move(backing))
{
    // Goes through the member because the parameter of nearly the same name has already been moved
    // from.
    build(backing_->entries());
}

std::shared_ptr<ArchiveFileService> ArchiveFileService::openZip(const std::string &archivePath)
{
    // No destination is known yet, so "/" stands in for one. Every absolute path lies under it,
    // which leaves the checks on the name pieces to do the work here; extractOne checks the names
    // again against the real working folder.
    ZipArchive::checkEntries(ZipArchive::readEntries(archivePath), "/", ZipArchive::archiveSize(archivePath));
    return std::make_shared<ArchiveFileService>(archivePath, std::make_unique<ZipBacking>(archivePath));
}

TransferError ArchiveFileService::refusal(Refused what)
{
    const auto action = [what]() -> std::string_view {
        switch (what) {
        case Refused::creatingFolders:
            return "create folders in";
        case Refused::deleting:
            return "delete from";
        case Refused::renaming:
            return "rename anything in";
        case Refused::writing:
            break;
        }
        return "write into";
    };
    return TransferError::unsupported("Corvane cannot " + std::string(action()) +
                                      " an archive. Unpack it, change what you need, and pack it again.");
}

std::optional<std::pair<std::string, std::string>>
ArchiveFileService::splitLocation(std::string_view location)
{
    // "/a/b.zip!/x/y" splits into "/a/b.zip" and "x/y". For the root "/a/b.zip!/" the second part
    // starts exactly at the end of the text, which substr allows, and comes out empty.
    const auto marker = location.find("!/");
    if (marker == std::string_view::npos)
        return std::nullopt;
    return std::pair{std::string(location.substr(0, marker)), std::string(location.substr(marker + 2))};
}

std::string ArchiveFileService::joinLocation(std::string_view innerPath) const
{
    return archivePath_ + "!/" + std::string(innerPath);
}

// Works in two passes, because a folder may be implied by many entries or listed after its
// contents. An entry "a/b/c.txt" files "c.txt" under "a/b" at once and notes the folders "a" and
// "a/b"; the second pass then puts "b" under "a" and "a" under the root key "".
void ArchiveFileService::build(const std::vector<ArchiveBackingEntry> &entries)
{
    // Being a set, it yields one node per folder however many entries lie below it. The root is in
    // it but gets no node, which listDirectory and stat have to allow for.
    std::set<std::string> folders{""};
    std::map<std::string, Date> folderDates; // of the folders the archive lists as entries of their own
    const auto parentOf = [](std::string_view key) {
        const auto slash = key.rfind('/');
        return std::string(slash == std::string_view::npos ? std::string_view() : key.substr(0, slash));
    };
    for (const auto &listed : entries) {
        const std::vector<std::string_view> components = PathText::components(listed.name);
        // A name without pieces has no last component, and back() on the empty vector below would
        // be undefined.
        if (components.empty())
            continue;
        std::string key;
        for (std::size_t index = 0; index < components.size(); ++index) {
            key.append(index == 0 ? "" : "/").append(components[index]);
            // The last piece is left out here: only a trailing "/" on the listed name makes it a
            // folder.
            if (index + 1 < components.size())
                folders.insert(key);
        }
        if (listed.name.ends_with('/')) {
            folders.insert(key);
            if (listed.modifiedAt)
                folderDates[key] = *listed.modifiedAt;
            continue;
        }
        Node node{entryNamed(components.back(), RemoteEntry::Kind::file, listed.size, listed.modifiedAt),
                  true};
        // The parent's list takes a copy first, since the next line moves the node into the map.
        children_[parentOf(key)].push_back(node);
        nodes_[key] = std::move(node);
    }
    for (const auto &key : folders) {
        if (key.empty())
            continue;
        const auto date = folderDates.find(key);
        Node node{entryNamed(PathText::lastComponent(key), RemoteEntry::Kind::directory, std::nullopt,
                             date == folderDates.end() ? std::nullopt : std::optional(date->second)),
                  false};
        children_[parentOf(key)].push_back(node);
        nodes_[key] = std::move(node);
    }
    // Folders come before files, and each group is ordered by localized name. The stable sort
    // keeps names that compare equal in the order they were added.
    for (auto &[key, list] : children_)
        std::stable_sort(list.begin(), list.end(), [](const Node &lhs, const Node &rhs) {
            const bool lhsFolder = lhs.entry.kind == RemoteEntry::Kind::directory;
            const bool rhsFolder = rhs.entry.kind == RemoteEntry::Kind::directory;
            if (lhsFolder != rhsFolder)
                return lhsFolder;
            return localizedStandardCompare(lhs.entry.name, rhs.entry.name) < 0;
        });
}

// The archive part must match `archivePath_` character for character; another spelling of the same
// path is reported as not found.
std::string ArchiveFileService::keyOf(const std::string &path) const
{
    const auto parts = splitLocation(path);
    if (!parts || parts->first != archivePath_)
        throw notFound(path + " is not inside this archive");
    std::string key = parts->second;
    if (key.find('!') != std::string::npos)
        throw TransferError::unsupported(
            "an archive inside an archive cannot be opened directly; copy it out first");
    // The maps hold folder keys without a trailing slash, so "docs/" and "docs" must lead to the
    // same node.
    if (key.ends_with('/'))
        key.pop_back();
    return key;
}

Capabilities ArchiveFileService::capabilities() const
{
    Capabilities capabilities;
    for (const Capability supported : {Capability::list, Capability::stat, Capability::read})
        capabilities.values[supported] = Support::supported;
    for (const Capability unsupported :
         {Capability::write, Capability::mkdir, Capability::rename, Capability::remove,
          Capability::permissions, Capability::timestamps, Capability::atomicReplace,
          Capability::serverChecksum, Capability::resumeDownload, Capability::resumeUpload})
        capabilities.values[unsupported] = Support::unsupported;
    return capabilities;
}

std::string ArchiveFileService::homeDirectory(std::stop_token)
{
    return joinLocation("");
}

std::vector<RemoteEntry> ArchiveFileService::listDirectory(const std::string &path, std::stop_token)
{
    const std::string key = keyOf(path);
    if (const auto found = children_.find(key); found != children_.end()) {
        std::vector<RemoteEntry> entries;
        entries.reserve(found->second.size());
        for (const auto &node : found->second)
            entries.push_back(node.entry);
        return entries;
    }
    // An archive without entries has no child list for the root, and the root has no node either;
    // without this case an empty archive would be reported as not found.
    if (key.empty())
        return {};
    // A folder listed as "empty/" with nothing below it has a node but no child list. A file or an
    // unknown key falls through to the error.
    if (const auto found = nodes_.find(key);
        found != nodes_.end() && found->second.entry.kind == RemoteEntry::Kind::directory)
        return {};
    throw notFound(path + " is not a folder in this archive");
}

RemoteEntry ArchiveFileService::stat(const std::string &path, std::stop_token)
{
    const std::string key = keyOf(path);
    // Since the root has no node, its entry is made here and named after the archive file.
    if (key.empty())
        return entryNamed(PathText::lastComponent(archivePath_), RemoteEntry::Kind::directory, std::nullopt);
    const auto found = nodes_.find(key);
    if (found == nodes_.end())
        throw notFound(path + " is not in this archive");
    return found->second.entry;
}

// This and the other changing operations throw before looking at their paths, so a location
// outside the archive gets the same sentence.
void ArchiveFileService::makeDirectory(const std::string &, std::stop_token)
{
    throw refusal(Refused::creatingFolders);
}

void ArchiveFileService::remove(const std::string &, std::stop_token)
{
    throw refusal(Refused::deleting);
}

void ArchiveFileService::rename(const std::string &, const std::string &, std::stop_token)
{
    throw refusal(Refused::renaming);
}

std::unique_ptr<ByteWriter> ArchiveFileService::openWriter(const std::string &, std::int64_t, std::stop_token)
{
    throw refusal(Refused::writing);
}

std::unique_ptr<ByteReader> ArchiveFileService::openReader(const std::string &path, std::int64_t offset,
                                                           std::stop_token stop)
{
    const std::string key = keyOf(path);
    const auto found = nodes_.find(key);
    if (found == nodes_.end() || !found->second.isFile || found->second.entry.kind != RemoteEntry::Kind::file)
        throw notFound(path + " is not a file in this archive");
    const RemoteEntry &entry = found->second.entry;
    // The limit itself is allowed: 536870912 bytes pass and 536870913 are refused. An entry whose
    // size the backing does not know skips this test.
    if (entry.size && *entry.size > largestReadableEntry)
        throw TransferError::unsupported(
            entry.name + " is too large to read out of an archive in one piece; unpack the archive "
                         "instead");
    // Owned locally until the reader takes it, so each throw below also deletes whatever was
    // extracted.
    auto folder = std::make_unique<WorkingFolder>();
    try {
        // Held only for the extraction and released when the try block ends. The lookups above
        // need no lock because the maps do not change after construction.
        const std::lock_guard lock(extracting_);
        backing_->extract(key, folder->path(), stop);
    } catch (const TransferError &error) {
        // A stop keeps its category so that callers can tell it from a failure; other errors
        // become local file system errors with their text kept.
        if (error.category() == TransferErrorCategory::cancelled)
            throw;
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, error.message());
    } catch (const std::exception &error) {
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, error.what());
    }
    const std::string extracted = PathText::join(folder->path(), key);
    // O_NOFOLLOW makes the open fail if the extracted entry is itself a symbolic link, so the
    // reader cannot be led to a file elsewhere by that last piece.
    FileDescriptor file(
        retryInterrupted([&] { return ::open(extracted.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }));
    if (!file.isOpen())
        throw notFound(path + " could not be read out of the archive");
    // The entry has been extracted whole by now, so an offset saves reading but no unpacking.
    // lseek accepts a position past the end, and the first read then returns nothing.
    if (offset >= 1 && ::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, path);
    // The reader gets the location inside the archive, not the temporary path, so later read
    // errors name what the user opened.
    return std::make_unique<ExtractedReader>(std::move(file), std::move(folder), path);
}

} // namespace corvane
