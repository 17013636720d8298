/*
 * Keeps a folder of downloaded copies in which the modification time stands for the last use.
 * useCachedCopy renews that time, and prune reads it back and hands it to
 * PreviewCachePlanner::plan to choose what goes. fetch writes to a temporary path and renames it
 * to the final one only after the writer has finished, so a partial download does not appear under
 * the copy's name. FetchCleanup undoes an attempt that ends early, whether by a throw from the
 * reader or writer or by IncompleteCopy.
 */
#include "TransferCore/Preview/PreviewCacheFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::PreviewCacheFiles {

namespace {

// The start of the year 1: old enough for any age limit, far enough from overflow for any subtraction.
constexpr Date distantPast{std::chrono::seconds(-62'135'596'800)};

// Nanoseconds are cut to whole microseconds, and times before distantPast are raised to it so that
// the planner can subtract them from the present.
Date modificationTime(const struct stat &attributes)
{
    using namespace std::chrono;
    const auto seconds = std::chrono::seconds(attributes.st_mtim.tv_sec);
    const auto micro = duration_cast<microseconds>(nanoseconds(attributes.st_mtim.tv_nsec));
    const Date time{seconds + micro};
    return time < distantPast ? distantPast : time;
}

// Closes the reader and the writer whatever happens, and removes the temporary file unless told the copy
// is complete.
struct FetchCleanup {
    std::unique_ptr<ByteReader> reader;
    std::unique_ptr<ByteWriter> writer;
    const std::filesystem::path &partPath;
    bool keepPart = false;

    // The file is unlinked last, after the writer on it is closed. Null pointers are skipped,
    // which covers both an open that threw and a fetch that has already closed and reset them.
    ~FetchCleanup()
    {
        if (writer)
            writer->close();
        if (reader)
            reader->close();
        if (!keepPart)
            ::unlink(partPath.c_str());
    }
};

} // namespace

bool useCachedCopy(const std::filesystem::path &path)
{
    // The first entry is the access time, left as it is; the second is the modification time, the
    // one prune goes by.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    // The time could not be set, but the copy may still be usable, so the answer now depends on
    // whether a regular file is there.
    struct stat attributes {};
    return ::lstat(path.c_str(), &attributes) == 0 && S_ISREG(attributes.st_mode);
}

void fetch(const Fetch &fetch, std::stop_token stop)
{
    // The guard exists before anything is opened, so if openWriter throws, the reader is still
    // closed.
    FetchCleanup cleanup{nullptr, nullptr, fetch.partPath};
    cleanup.reader = fetch.source.openReader(fetch.remotePath, 0, stop);
    cleanup.writer = fetch.local.openWriter(fetch.partPath.string(), 0, stop);
    // A server's file stays the user's own: the copy is never opened up to others.
    cleanup.writer->limitFinishedMode(0600);
    std::int64_t received = 0;
    for (;;) {
        const Bytes chunk = cleanup.reader->read(chunkSize, stop);
        if (chunk.empty())
            break;
        cleanup.writer->write(chunk, stop);
        received += static_cast<std::int64_t>(chunk.size());
        // The chunk is already written when this is tested. With an announced size of 1,000 bytes,
        // up to 1,049,576 are accepted and one more gives up. Without a size, neither this test
        // nor the one after the loop applies.
        if (fetch.size && received > *fetch.size + overrunAllowance)
            throw IncompleteCopy();
        if (fetch.onReceived)
            fetch.onReceived(received);
    }
    if (fetch.size && received < *fetch.size)
        throw IncompleteCopy();
    // The writer must finish and close before the rename, so that the file put in place is
    // complete. Resetting the pointers keeps the guard from closing them a second time.
    cleanup.writer->finish(stop);
    cleanup.writer->close();
    cleanup.writer.reset();
    cleanup.reader->close();
    cleanup.reader.reset();
    if (std::rename(fetch.partPath.c_str(), fetch.copyPath.c_str()) != 0)
        throw IncompleteCopy();
    cleanup.keepPart = true;
}

std::vector<std::string> prune(const std::filesystem::path &folder, const PreviewCachePolicy &policy,
                               Date now, const std::set<std::string> &spared)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> directory(::opendir(folder.c_str()), &::closedir);
    if (!directory)
        return {};
    std::vector<CachedPreview> entries;
    while (const dirent *item = ::readdir(directory.get())) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat attributes {};
        // The lookup is relative to the open directory and describes a link itself, not its
        // target. An item that vanished since it was listed is skipped here.
        if (::fstatat(::dirfd(directory.get()), item->d_name, &attributes, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({(folder / name).string(), static_cast<std::int64_t>(attributes.st_size),
                           modificationTime(attributes)});
    }
    std::vector<std::string> removed;
    for (const CachedPreview &entry : PreviewCachePlanner::plan(entries, policy, now)) {
        // Spared names are filtered after planning, so their sizes still count toward the budget
        // and no other copy is chosen in their place.
        if (spared.contains(std::filesystem::path(entry.path).filename().string()))
            continue;
        std::error_code failure;
        // remove answers false without an error when the file is already gone, so the result lists
        // only what this call deleted.
        if (std::filesystem::remove(entry.path, failure) && !failure)
            removed.push_back(entry.path);
    }
    return removed;
}

} // namespace corvane::PreviewCacheFiles
