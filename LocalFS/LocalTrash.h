#pragma once

#include <optional>
#include <string>

// Moving to the Trash the freedesktop.org way, so file managers of every desktop see and restore the items.
// An item on the volume of the user's data folder goes to the home Trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash); an item on another volume goes to that volume's top folder: $topdir/.Trash/$uid when
// $topdir/.Trash is a real folder (not a link) with the sticky bit set, else $topdir/.Trash-$uid, made
// owner-only when missing and refused when it is a link or someone else's. Each trashed item gets an info
// file (info/<name>.trashinfo: original path, deletion date), written exclusively first, then the item is
// renamed into files/<name> without replacing anything; a name already taken gets ".2", ".3", ... appended.
namespace corvane::LocalTrash {

// Moves the item at `path` (a link is moved, not followed) to its volume's Trash. Fails with a TransferError
// naming `path`; where no Trash can be used, category unsupportedOperation and
// "this volume has no Trash (<path>)". Blocks on the file system; any thread.
void moveToTrash(const std::string &path);

// The Trash folder (the one holding files/ and info/) that moveToTrash would use for the items of the folder
// at `path`, by the same rules, without making anything; none when no Trash could be used, or `path` is no
// folder. Blocks on the file system; any thread.
std::optional<std::string> trashFolderFor(const std::string &path);

} // namespace corvane::LocalTrash
