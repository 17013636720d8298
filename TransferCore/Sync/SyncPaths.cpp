/*
 * Splits, joins and keys relative paths, and builds a sorted index of the files whose names pass
 * an include and an exclude mask. The index is filled once by select, which sorts by composed key
 * and then drops duplicates; find relies on that order for its binary search. Items hold pointers
 * into the caller's listing rather than copies of the files.
 */
#include "TransferCore/Sync/SyncPaths.h"

#include "TransferCore/PathText.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <vector>

namespace corvane::SyncPaths {

std::string_view name(std::string_view relativePath)
{
    std::string_view path = relativePath;
    // Trailing slashes go first, so "a/b//" is cut to "a/b" and gives "b" instead of an empty
    // name.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (path.empty())
        return relativePath;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> parent(std::string_view relativePath)
{
    std::vector<std::string_view> components;
    for (std::size_t start = 0; start <= relativePath.size();) {
        // Without a further slash, find returns npos; min caps it to the length, so the last
        // component ends there and start then passes the end of the path, which stops the loop.
        const auto slash = std::min(relativePath.find('/', start), relativePath.size());
        if (slash > start)
            components.push_back(relativePath.substr(start, slash - start));
        start = slash + 1;
    }
    // Empty components were not collected, so "a//b/" counts as two and gives "a", while "/a/"
    // counts as one and has no parent.
    if (components.size() < 2)
        return std::nullopt;
    std::string joined(components.front());
    for (std::size_t index = 1; index + 1 < components.size(); ++index)
        joined.append("/").append(components[index]);
    return joined;
}

std::string join(std::string_view root, std::string_view relativePath)
{
    return PathText::join(root, relativePath);
}

std::string key(std::string_view relativePath)
{
    return toNFC(relativePath);
}

std::string foldedKey(std::string_view relativePath)
{
    return foldedNameKey(relativePath);
}

// An empty mask is remembered as a flag and its matcher is never asked: empty means everything for
// include but nothing for exclude.
NameFilter::NameFilter(std::string_view include, std::string_view exclude)
    : includesAll_(include.empty()), excludesNone_(exclude.empty()), include_(include), exclude_(exclude)
{}

bool NameFilter::selects(std::string_view relativePath)
{
    const std::string_view fileName = name(relativePath);
    return (includesAll_ || include_.matches(fileName)) && (excludesNone_ || !exclude_.matches(fileName));
}

FileIndex FileIndex::select(std::span<const PlannedFile> files, std::string_view include,
                            std::string_view exclude)
{
    SelectionMask::Matcher included(include);
    SelectionMask::Matcher excluded(exclude);
    FileIndex index;
    index.items_.reserve(files.size());
    for (const PlannedFile &file : files) {
        const std::string_view fileName = name(file.relativePath);
        if ((include.empty() || included.matches(fileName)) &&
            (exclude.empty() || !excluded.matches(fileName)))
            index.items_.emplace_back(key(file.relativePath), &file);
    }
    // Stable, so that among equal keys the listing's order stays and the last one can be kept.
    std::ranges::stable_sort(index.items_, {}, &Item::first);
    // Compacts in place: an item is dropped when its successor has the same key, so the last of a
    // run survives. With keys a, a, b the second a moves to slot 0, b to slot 1, and slot 2 is
    // erased. The write position never passes the read position, so the successor is still intact
    // when it is compared.
    auto kept = index.items_.begin();
    for (auto item = index.items_.begin(); item != index.items_.end(); ++item) {
        if (std::next(item) != index.items_.end() && std::next(item)->first == item->first)
            continue;
        // Avoids moving an item onto itself, which could lose its key.
        if (kept != item)
            *kept = std::move(*item);
        ++kept;
    }
    index.items_.erase(kept, index.items_.end());
    return index;
}

const PlannedFile *FileIndex::find(std::string_view key) const
{
    // The key must already be in composed form, as key() returns it; it is compared here as it
    // stands.
    const auto found = std::ranges::lower_bound(
        items_, key, {}, [](const Item &item) -> std::string_view { return item.first; });
    return found != items_.end() && found->first == key ? found->second : nullptr;
}

} // namespace corvane::SyncPaths
