#pragma once

// The listings an FTP session made of folders to look up single entries, kept for a short while. A lookup
// asks the server about the entry itself first (its size and date, which answer for every plain file the
// server can read); only a name the server could not size (a folder, a link, something unreadable, or
// nothing) is looked up in its folder's listing. A queue of many files to one folder then lists the folder
// once, not once per file, which would make the work grow with the square of the files.
//
// A kept listing answers only for names it shows as something other than a plain file, and for names it
// does not show at all; a plain file it shows which the server could not size may be gone since, and is
// listed again. The session's own changes in a folder (rename, delete, create folder) mark their names, and
// a marked name is listed again; so is every name of a folder where a command failed. Someone else's new
// folder is seen once the listing is older than `maxAge`. Threads: any.

#include "TransferCore/ListingResult.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class FolderListingMemo {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds maxAge{10};
    static constexpr std::size_t maxFolders = 8;

    // What a kept listing tells about one name.
    struct Answer {
        std::optional<RemoteEntry> entry; // none: not in the folder
        std::int64_t unreadable = 0;      // the listing's entries that could not be read
    };

    // The answer for `name` in `folder`, when a listing of it younger than maxAge is kept that may answer
    // (see above).
    std::optional<Answer> find(const std::string &folder, const std::string &name,
                               Clock::time_point now) const;

    // Keeps `listing` of `folder`, made at `now`, in place of an older one (and of the oldest folder's when
    // maxFolders are kept).
    void keep(const std::string &folder, const ListingResult &listing, Clock::time_point now);

    // The session changed `name` in `folder`: the kept listing no longer answers for it.
    void markChanged(const std::string &folder, const std::string &name);

    // A command in `folder` failed: its listing is dropped.
    void forget(const std::string &folder);

private:
    struct Folder {
        std::string path;
        Clock::time_point madeAt;
        std::unordered_map<std::string, RemoteEntry> entries; // by name
        std::int64_t unreadable = 0;
        std::set<std::string> changed;
    };

    mutable std::mutex mutex_;
    std::vector<Folder> folders_; // the oldest first
};

} // namespace corvane
