#pragma once

#include <optional>
#include <string>
#include <vector>

// The coloured tags a user gives local items. They live in the item's "user.xdg.tags" extended attribute as
// UTF-8 names joined by ",", the form desktop file managers and indexers keep too (and the local file service
// carries over when it replaces a file). The attribute calls follow a symbolic link to its target. Every
// call blocks on the file system: run them off the GUI thread. The names and swatches offered are the
// application's (Corvane/Sheets/FinderTagList.h).
namespace corvane::FinderTags {

// The item's tag names in the order stored; empty when it has none or they cannot be read. Never fails.
std::vector<std::string> tagNames(const std::string &path);

// Whether every item of the non-empty list carries a tag named exactly `tag`; false for an empty list. An
// item whose names cannot be read carries none.
bool allCarry(const std::string &tag, const std::vector<std::string> &paths);

// Adds `tag` at the end of every item's names (`on`) or takes it away (every copy; other names keep their
// order). Goes on past an item it cannot change and changes nothing back. None when every item was updated,
// else "The tag could not be changed on " with the last path components of the items that failed, joined
// with ", ", and a final ".". An empty list changes nothing.
std::optional<std::string> setTag(const std::string &tag, bool on, const std::vector<std::string> &paths);

} // namespace corvane::FinderTags
