#pragma once

// Symbolic links to files of this computer: a link to the item's absolute path, made beside other files under
// the first free name of the row "Link to <name>", "Link to <name> (2)", "Link to <name> (3)", … as Linux
// file managers name the links they make.
//
// A name counts as taken when anything is there, a link that leads nowhere included (lstat), and the link is
// made with symlink, which never replaces what exists: a name taken between the look and the making moves on
// to the next one. Blocks on the disk: call it off the GUI thread.

#include <string>

namespace corvane::SymbolicLink {

// The link's name for `name` with `counter` (1 for the first, which carries no number).
std::string linkName(const std::string &name, int counter);

// Makes a symbolic link to `target` (absolute) in `folder` under the first free link name of `name`; returns
// its path. Throws the disk's TransferError (localFilesystem, with the system's text as its message).
std::string make(const std::string &target, const std::string &folder, const std::string &name);

} // namespace corvane::SymbolicLink
