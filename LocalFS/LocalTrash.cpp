#include "LocalFS/LocalTrash.h"

#include "LocalFS/HomeFolder.h"
#include "TransferCore/LocalFiles/FileDescriptor.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/PathText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::LocalTrash {
namespace {

// Whether looking for a Trash may make its missing folders.
enum class Making { folders, nothing };

struct TrashFolder {
    std::string root;   // holds files/ and info/
    std::string topdir; // the volume's top folder, for relative original paths; empty for the home Trash
};

TransferError noTrash(const std::string &path)
{
    return TransferError(TransferErrorCategory::unsupportedOperation, std::nullopt,
                         "this volume has no Trash (" + path + ")", std::nullopt);
}

bool isOwnFolder(const std::string &path)
{
    struct stat attributes {};
    return lstat(path.c_str(), &attributes) == 0 && S_ISDIR(attributes.st_mode) &&
           attributes.st_uid == geteuid();
}

// Makes the folder (owner-only) unless it is there, and checks it is a folder of ours and not a link.
bool ensureOwnFolder(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnFolder(path);
}

// Whether a missing folder could be made at `path`: its nearest existing ancestor is a folder we may write
// in.
bool couldMake(const std::string &path)
{
    std::string up = PathText::folderOf(path);
    for (;;) {
        struct stat attributes {};
        if (stat(up.c_str(), &attributes) == 0)
            return S_ISDIR(attributes.st_mode) && access(up.c_str(), W_OK | X_OK) == 0;
        if (errno != ENOENT || up == "/" || up.empty())
            return false;
        up = PathText::folderOf(up);
    }
}

// Whether `path` is a folder of ours and not a link, or is missing and could be made.
bool isOrCouldBeOwnFolder(const std::string &path)
{
    struct stat attributes {};
    if (lstat(path.c_str(), &attributes) == 0)
        return S_ISDIR(attributes.st_mode) && attributes.st_uid == geteuid();
    return errno == ENOENT && couldMake(path);
}

// Whether `root` holds, or may be given, the folders of a Trash: made owner-only when `making` says so, else
// only looked at.
bool trashLayoutReady(const std::string &root, Making making)
{
    const auto ready = making == Making::folders ? ensureOwnFolder : isOrCouldBeOwnFolder;
    return ready(root) && ready(root + "/files") && ready(root + "/info");
}

std::string homeTrashRoot()
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const std::string base = dataHome && dataHome[0] == '/'
                                 ? std::string(dataHome)
                                 : PathText::join(currentHomeFolder(), ".local/share");
    return PathText::join(PathText::withoutTrailingSlashes(base), "Trash");
}

// The device of the path, or of its nearest existing ancestor while the path is still to be made.
std::optional<dev_t> deviceOfNearest(std::string path)
{
    for (;;) {
        struct stat attributes {};
        if (stat(path.c_str(), &attributes) == 0)
            return attributes.st_dev;
        if (path == "/" || path.empty())
            return std::nullopt;
        path = PathText::folderOf(path);
    }
}

// Makes every missing folder of `path` (owner-only), like `mkdir -p`.
bool makeFolders(const std::string &path)
{
    struct stat attributes {};
    if (stat(path.c_str(), &attributes) == 0)
        return S_ISDIR(attributes.st_mode);
    if (path == "/" || path.empty() || !makeFolders(PathText::folderOf(path)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The top folder of the volume that holds `folder` (a canonical path on device `device`).
std::string topFolderOf(std::string folder, dev_t device)
{
    while (folder != "/") {
        const std::string up = PathText::folderOf(folder);
        struct stat attributes {};
        if (stat(up.c_str(), &attributes) != 0 || attributes.st_dev != device)
            break;
        folder = up;
    }
    return folder;
}

std::optional<TrashFolder> volumeTrash(const std::string &topdir, Making making)
{
    const std::string uid = std::to_string(geteuid());
    const std::string shared = PathText::join(topdir, ".Trash");
    struct stat attributes {};
    if (lstat(shared.c_str(), &attributes) == 0 && S_ISDIR(attributes.st_mode) &&
        (attributes.st_mode & S_ISVTX)) {
        const std::string own = PathText::join(shared, uid);
        if (trashLayoutReady(own, making))
            return TrashFolder{own, topdir};
    }
    const std::string own = PathText::join(topdir, ".Trash-" + uid);
    if (trashLayoutReady(own, making))
        return TrashFolder{own, topdir};
    return std::nullopt;
}

std::optional<TrashFolder> trashFor(const std::string &canonicalFolder, dev_t device, Making making)
{
    const std::string home = homeTrashRoot();
    if (deviceOfNearest(home) == device) {
        if (making == Making::folders && !makeFolders(PathText::folderOf(home)))
            return std::nullopt;
        if (trashLayoutReady(home, making))
            return TrashFolder{home, {}};
        return std::nullopt;
    }
    return volumeTrash(topFolderOf(canonicalFolder, device), making);
}

// Percent-encodes everything but unreserved characters and "/", as the info file's Path key wants.
std::string escapedPath(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (const unsigned char c : path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 0xF];
        }
    }
    return result;
}

std::string infoText(const std::string &originalPath)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32] = {};
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + escapedPath(originalPath) + "\nDeletionDate=" + date + "\n";
}

bool writeAll(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written =
            retryInterrupted([&] { return ::write(descriptor, text.data(), text.size()); });
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void placeInTrash(const std::string &item, const std::string &originalPath, const TrashFolder &trash,
                  const std::string &reportedPath)
{
    const std::string name(PathText::lastComponent(item));
    const std::string text = infoText(originalPath);
    for (unsigned attempt = 1;; ++attempt) {
        const std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string info = trash.root + "/info/" + candidate + ".trashinfo";
        FileDescriptor descriptor(retryInterrupted([&] {
            return ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (!descriptor.isOpen()) {
            if (errno == EEXIST)
                continue;
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, reportedPath);
        }
        if (!writeAll(descriptor.get(), text)) {
            const int error = errno;
            unlink(info.c_str());
            throw LocalErrorMapping::fromErrno(error, FileAccess::writing, reportedPath);
        }
        descriptor.reset();
        const std::string target = trash.root + "/files/" + candidate;
        if (renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return;
        const int error = errno;
        unlink(info.c_str());
        if (error != EEXIST)
            throw LocalErrorMapping::fromErrno(error, FileAccess::writing, reportedPath);
    }
}

std::string canonical(const std::string &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace

void moveToTrash(const std::string &path)
{
    const std::string item(PathText::withoutTrailingSlashes(path));
    struct stat attributes {};
    if (lstat(item.c_str(), &attributes) != 0)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, path);
    // The item moves within its folder's file system, so that folder decides the volume (for a folder that is
    // itself a mount point the rename fails and is reported).
    const std::string folder = canonical(PathText::folderOf(item));
    struct stat folderAttributes {};
    if (folder.empty() || stat(folder.c_str(), &folderAttributes) != 0)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, path);
    const std::optional<TrashFolder> trash = trashFor(folder, folderAttributes.st_dev, Making::folders);
    if (!trash)
        throw noTrash(path);
    const std::string original = PathText::join(folder, PathText::lastComponent(item));
    const std::string recorded = trash->topdir.empty()
                                     ? original
                                     : original.substr(trash->topdir == "/" ? 1 : trash->topdir.size() + 1);
    placeInTrash(item, recorded, *trash, path);
}

std::optional<std::string> trashFolderFor(const std::string &path)
{
    const std::string folder = canonical(path);
    struct stat attributes {};
    if (folder.empty() || stat(folder.c_str(), &attributes) != 0 || !S_ISDIR(attributes.st_mode))
        return std::nullopt;
    const std::optional<TrashFolder> trash = trashFor(folder, attributes.st_dev, Making::nothing);
    if (!trash)
        return std::nullopt;
    return trash->root;
}

} // namespace corvane::LocalTrash
