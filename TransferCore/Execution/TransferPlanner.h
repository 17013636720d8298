#pragma once

// The transfer planner turns a folder on any file service into a plan. It walks the tree depth-first through
// the strict listing, one folder at a time, never sorting, never following a link, and never failing:
// whatever it cannot or will not take becomes a skipped entry with its reason: a name PathSafety refuses,
// names that collide once composed and case-folded (every one of them is skipped, so that none silently
// overwrites another on a case-insensitive side), a link, another kind of entry, a folder that cannot be
// listed (as a whole: none of its contents appear), and a folder below the depth limit.

#include "TransferCore/Execution/TransferPlan.h"
#include "TransferCore/FileService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace corvane {

struct TransferPlanner {
    std::shared_ptr<FileService> fileService;
    std::int64_t maxDepth = 0; // the deepest folder level listed; the root is level 0
    // Told, on the walking thread, each time a folder has been listed and walked, with the plan so far (for a
    // walk that shows how far it has got). Optional.
    std::function<void(const TransferPlan &)> onFolderListed = {};

    // The plan of the folder `root`, which is listed like any other folder (one that cannot be listed gives a
    // plan holding one skipped entry). A stop is seen at the start of each folder: every folder entered
    // afterwards adds one unreadable(cancelled) entry and is not listed; the plan is returned either way.
    // Blocks on one listing at a time; any thread but the GUI's.
    TransferPlan plan(const std::string &root, std::stop_token stop = {}) const;
};

} // namespace corvane
