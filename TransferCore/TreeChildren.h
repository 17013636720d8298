#pragma once

// The pure step between a folder's listing and its children in the folder tree beside a pane: the subfolders
// that may be shown, in the order a file browser shows them, each with its full path. No input or output.

#include "TransferCore/RemoteEntry.h"

#include <string>
#include <vector>

namespace corvane::TreeChildren {

struct Child {
    std::string name; // the entry's name
    std::string path; // the child's full path
    friend bool operator==(const Child &, const Child &) = default;
};

// The entries of kind directory (links to folders are left out, as are files and other entries) whose names
// PathSafety accepts, sorted stably by name under the localized standard comparison (letters without regard
// to case, runs of digits by their value: "File 9" before "file 10"), each with the path `parent` + "/" +
// name (no second "/" when `parent` ends with one). Does not block; any thread.
std::vector<Child> children(const std::string &parent, const std::vector<RemoteEntry> &entries);

} // namespace corvane::TreeChildren
