#pragma once

// Carrying out a planned batch of renames inside one folder of any file service, so that a planned name
// never replaces a file. Before each final rename the target is asked for (NameAvailability): only a target
// that the back-end says is not there is renamed onto; a taken name, or a question that failed, fails that
// entry. When the new names reuse old names of the batch (a swap, a renumbering, a change of letter case
// only) the batch goes through temporary names in two phases: first every file takes
// "<old name>.corvane-rename-<token>" (one token per run: the first 8 upper-case hex digits of a new UUID),
// then each moves on to its new name, or back to its old name when it cannot. A failure never stops the run
// and nothing that completed is undone; a file whose move back failed keeps its temporary name.
//
// Renames run strictly one after another. The run does not watch for cancellation: once started it goes
// through every entry, so no file is left under a temporary name because its pane went away. Blocks; any
// thread but the GUI's.

#include "TransferCore/FileService.h"
#include "TransferCore/Rename/RenamePlan.h"

#include <string>
#include <utility>
#include <vector>

namespace corvane::RenameRun {

// The suffix of a temporary name, before the token.
inline constexpr std::string_view temporarySuffix = ".corvane-rename-";

struct Result {
    // Old names of the entries that failed, in the order they failed.
    std::vector<std::string> failures;
    // One pair (new name, old name) per completed rename, in the order they completed: the pair points in
    // the direction of its undo.
    std::vector<std::pair<std::string, std::string>> completed;

    friend bool operator==(const Result &, const Result &) = default;
};

// The entries of `entries` that are renamed: without a problem, and with a new name that is not the same as
// the old one (canonical equivalence). Input order.
std::vector<RenamePlan::Entry> keptEntries(const std::vector<RenamePlan::Entry> &entries);

// Renames the kept entries `kept` inside `folder` through `service`, directly, or in two phases when
// RenamePlan::reusesOldNames says so.
Result carryOut(FileService &service, const std::string &folder, const std::vector<RenamePlan::Entry> &kept);

// A fresh token for the temporary names of one run.
std::string newToken();

} // namespace corvane::RenameRun
