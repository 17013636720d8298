#pragma once

// What the soak checks once a seed's jobs have settled, item by item, against the files on disk (the test
// servers' folders are on this machine too) and the store the queue process left.

#include "tests/soak/SoakPlan.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvane::soak {

// What the soak did to one item's source, and every form the source had.
struct SourceHistory {
    std::set<std::size_t> versions; // the content's hash of each form
    bool removedBySoak = false;
};

// Where one job's files are on this machine.
struct JobDisk {
    std::filesystem::path source;
    std::filesystem::path destination;
};

struct CheckInput {
    const SoakPlan *plan = nullptr;
    std::vector<JobDisk> disks;            // by job
    std::map<Uuid, SourceHistory> sources; // by item
    std::filesystem::path database;
    std::filesystem::path events;
};

struct CheckResult {
    std::vector<std::string> failures;
    std::map<std::string, int> states; // how many items ended in each state
};

// The hash the histories hold for a file's content; none when it cannot be read.
std::optional<std::size_t> contentHash(const std::filesystem::path &path);

CheckResult checkEverything(const CheckInput &input);

} // namespace corvane::soak
