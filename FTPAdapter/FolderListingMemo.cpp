/*
 * Keeps a handful of folder listings and answers lookups of single names from them, with one mutex
 * held for the whole of each call. A lookup that returns none is not "absent": it means the caller
 * has to ask again, while an Answer without an entry does mean absent. The vector's order is the
 * order of keeping, which decides what is dropped when it is full.
 */
#include "FTPAdapter/FolderListingMemo.h"

#include <algorithm>

namespace corvane {

std::optional<FolderListingMemo::Answer>
FolderListingMemo::find(const std::string &folder, const std::string &name, Clock::time_point now) const
{
    std::lock_guard lock(mutex_);
    const auto kept = std::find_if(folders_.begin(), folders_.end(),
                                   [&folder](const Folder &each) { return each.path == folder; });
    // An age of exactly maxAge is already too old: a listing made 10 s ago no longer answers.
    if (kept == folders_.end() || now - kept->madeAt >= maxAge || kept->changed.contains(name))
        return std::nullopt;
    const auto found = kept->entries.find(name);
    if (found == kept->entries.end())
        return Answer{std::nullopt, kept->unreadable};
    if (found->second.kind == RemoteEntry::Kind::file)
        return std::nullopt;
    return Answer{found->second, kept->unreadable};
}

void FolderListingMemo::keep(const std::string &folder, const ListingResult &listing, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    // Dropping the folder's older listing first means that renewing one of eight kept folders
    // pushes no other out.
    std::erase_if(folders_, [&folder](const Folder &each) { return each.path == folder; });
    if (folders_.size() >= maxFolders)
        folders_.erase(folders_.begin());
    Folder kept{folder, now, {}, listing.unreadable, {}};
    kept.entries.reserve(listing.entries.size());
    for (const RemoteEntry &entry : listing.entries)
        kept.entries.emplace(entry.name, entry);
    folders_.push_back(std::move(kept));
}

void FolderListingMemo::markChanged(const std::string &folder, const std::string &name)
{
    std::lock_guard lock(mutex_);
    for (Folder &each : folders_) {
        if (each.path == folder)
            each.changed.insert(name);
    }
}

void FolderListingMemo::forget(const std::string &folder)
{
    std::lock_guard lock(mutex_);
    std::erase_if(folders_, [&folder](const Folder &each) { return each.path == folder; });
}

} // namespace corvane
