#pragma once

// One seed of the soak from start to end: lays out its folders (the targets on a small disk of their own),
// writes the sources, starts the queue process and the relays, starts the jobs and gives the faults as the
// schedule says (printing each as it is given), lets everything settle, and checks.

#include "tests/soak/SoakPlan.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::soak {

struct RunOptions {
    Scale scale;
    std::filesystem::path queueProgram;
    std::filesystem::path workRoot; // under the FTP servers' root, so that every server sees it
    bool keep = false;              // keeps the folders of a seed that passed too
    int settleSeconds = 120;        // the most a settle may take
};

struct SeedFigures {
    std::uint64_t seed = 0;
    std::size_t items = 0;
    std::int64_t bytes = 0;
    std::map<std::string, int> faults;  // "<kind> <route>"
    std::map<std::string, int> skipped; // faults this machine could not give, by kind, with why
    std::map<std::string, int> states;  // how the items ended
    std::vector<std::string> failures;
    double seconds = 0;
};

SeedFigures runSeed(std::uint64_t seed, const RunOptions &options, std::ostream &out);

} // namespace corvane::soak
