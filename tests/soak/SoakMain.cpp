// The soak: jobs over every route run through the application's own queue and store in a process of their
// own, while faults come at random moments and bytes (the process killed, links cut, stalled or refused,
// the target disk full, sources changed or removed, permissions taken away, pause, resume, cancel and
// retry); then every item is checked: nothing lost, nothing silently wrong, nothing finished twice, every
// unfinished item with a reason, the database whole. Each seed prints its schedule; `--seed N` replays it.
//
// Usage: CorvaneSoak [--seed N | --seeds N,N,... | --minutes M [--first-seed N]] [--largest BYTES]
//                    [--jobs-per-route N] [--items N] [--settle SECONDS] [--keep] [--queue-program PATH]
// Needs the test servers (scripts/test-servers.sh) and root (for the targets' own small disk); exits 77,
// skipped, without the servers. BYTES may end in K or M.

#include "tests/soak/SeedRun.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

namespace corvane::soak {
namespace {

struct Arguments {
    std::vector<std::uint64_t> seeds;
    double minutes = 0;
    std::uint64_t firstSeed = 0;
    RunOptions run;
};

std::int64_t bytesIn(const std::string &text)
{
    const char unit = text.empty() ? ' ' : text.back();
    const std::int64_t number = std::stoll(text);
    return unit == 'M' ? number << 20 : unit == 'K' ? number << 10 : number;
}

std::vector<std::uint64_t> seedsIn(const std::string &text)
{
    std::vector<std::uint64_t> seeds;
    std::istringstream list(text);
    for (std::string seed; std::getline(list, seed, ',');)
        seeds.push_back(std::stoull(seed));
    return seeds;
}

Arguments parse(int argc, char **argv)
{
    Arguments arguments;
    arguments.run.queueProgram = CORVANE_SOAK_QUEUE;
    arguments.firstSeed = std::random_device()();
    for (int index = 1; index < argc; ++index) {
        const std::string name = argv[index];
        if (name == "--keep") {
            arguments.run.keep = true;
            continue;
        }
        if (index + 1 >= argc)
            throw std::invalid_argument(name + " needs a value");
        const std::string value = argv[++index];
        if (name == "--seed" || name == "--seeds")
            arguments.seeds = seedsIn(value);
        else if (name == "--minutes")
            arguments.minutes = std::stod(value);
        else if (name == "--first-seed")
            arguments.firstSeed = std::stoull(value);
        else if (name == "--largest")
            arguments.run.scale.largestFile = bytesIn(value);
        else if (name == "--jobs-per-route")
            arguments.run.scale.jobsPerRoute = std::stoi(value);
        else if (name == "--items")
            arguments.run.scale.mostItems = std::stoi(value);
        else if (name == "--settle")
            arguments.run.settleSeconds = std::stoi(value);
        else if (name == "--queue-program")
            arguments.run.queueProgram = value;
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (arguments.seeds.empty() && arguments.minutes <= 0)
        arguments.seeds = {arguments.firstSeed};
    return arguments;
}

struct Totals {
    std::vector<SeedFigures> seeds;

    void print(std::ostream &out) const
    {
        std::size_t items = 0, faults = 0, failures = 0;
        std::int64_t bytes = 0;
        std::map<std::string, int> byKind, skipped, states;
        for (const SeedFigures &seed : seeds) {
            items += seed.items;
            bytes += seed.bytes;
            failures += seed.failures.size();
            for (const auto &[key, count] : seed.faults) {
                faults += static_cast<std::size_t>(count);
                byKind[key] += count;
            }
            for (const auto &[key, count] : seed.skipped)
                skipped[key] += count;
            for (const auto &[key, count] : seed.states)
                states[key] += count;
        }
        out << fmt::format("\nsoak: {} seeds, {} items, {:.1f} MiB, {} faults, {} failures\n", seeds.size(),
                           items, bytes / 1048576.0, faults, failures);
        out << "faults by kind and route:\n";
        for (const auto &[key, count] : byKind)
            out << fmt::format("  {:<32} {}\n", key, count);
        for (const auto &[key, count] : skipped)
            out << fmt::format("  skipped: {:<40} {}\n", key, count);
        out << "items ended:";
        for (const auto &[key, count] : states)
            out << fmt::format(" {} {}", key, count);
        out << "\n";
        for (const SeedFigures &seed : seeds)
            for (const std::string &failure : seed.failures)
                out << fmt::format("FAILED seed {}: {}\n", seed.seed, failure);
    }
};

} // namespace
} // namespace corvane::soak

int main(int argc, char **argv)
{
    using namespace corvane::soak;
    const char *root = std::getenv("CORVANE_TEST_FTP_ROOT");
    if (root == nullptr || std::getenv("CORVANE_TEST_SSH_PORT") == nullptr) {
        std::cout << "skipped: the test servers are not running (scripts/test-servers.sh)\n";
        return 77;
    }
    Arguments arguments;
    try {
        arguments = parse(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
    arguments.run.workRoot = root;
    Totals totals;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(arguments.minutes * 60);
    for (std::size_t index = 0;; ++index) {
        std::uint64_t seed = 0;
        if (index < arguments.seeds.size())
            seed = arguments.seeds[index];
        else if (arguments.minutes > 0 && std::chrono::steady_clock::now() < until)
            seed = arguments.firstSeed + index;
        else
            break;
        totals.seeds.push_back(runSeed(seed, arguments.run, std::cout));
        const SeedFigures &done = totals.seeds.back();
        std::cout << fmt::format("seed {}: {} in {:.0f}s\n", seed,
                                 done.failures.empty() ? "passed"
                                                       : fmt::format("{} failures", done.failures.size()),
                                 done.seconds)
                  << std::flush;
    }
    totals.print(std::cout);
    for (const SeedFigures &seed : totals.seeds)
        if (!seed.failures.empty())
            return 1;
    return 0;
}
