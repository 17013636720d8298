// The visible entries of a large pane: sorting 20,000 names by name and by size on a new listing, and the
// filter as the user types it into the filter field. The names are read from the file named by
// CORVANE_BENCH_NAMES (one a line, as bench/pane-visible-compare.sh writes them for `sort -V`), else made
// here the same way.

#include "Corvane/Pane/VisibleEntries.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace corvane;

std::vector<RemoteEntry> benchEntries()
{
    std::vector<std::string> names = bench::linesFromEnvironment("CORVANE_BENCH_NAMES", [] {
        static const char *stems[] = {"Report", "photo", "IMG_",  "notes",
                                      "Backup", "draft", "build", "Zeitplan"};
        static const char *extensions[] = {".txt", ".JPG", ".pdf", ".tar.gz", "", ".md"};
        std::mt19937 random(20000);
        std::vector<std::string> made;
        for (int i = 0; i < 20000; ++i)
            made.push_back(std::string(stems[random() % 8]) + std::to_string(random() % 5000) + "-" +
                           std::to_string(i) + extensions[random() % 6]);
        return made;
    });
    std::vector<RemoteEntry> entries;
    std::mt19937 random(7);
    for (std::string &name : names)
        entries.push_back(RemoteEntry{std::move(name), RemoteEntry::Kind::file,
                                      static_cast<std::int64_t>(random() % 1'000'000), std::nullopt,
                                      std::nullopt});
    return entries;
}

const std::vector<RemoteEntry> &entries()
{
    static const std::vector<RemoteEntry> made = benchEntries();
    return made;
}

// A new listing sorted by name: every collation key is made once, then the sort compares bytes.
void BM_SortByName(benchmark::State &state)
{
    const VisibleRules rules{true, "", std::nullopt, PaneSortKey::name, true};
    for (auto _ : state) {
        PreparedListing listing(entries());
        benchmark::DoNotOptimize(listing.visible(rules, {}));
    }
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

void BM_SortBySize(benchmark::State &state)
{
    const VisibleRules rules{true, "", std::nullopt, PaneSortKey::size, false};
    for (auto _ : state) {
        PreparedListing listing(entries());
        benchmark::DoNotOptimize(listing.visible(rules, {}));
    }
}
BENCHMARK(BM_SortBySize)->Unit(benchmark::kMillisecond);

// Typing "report" into the filter field of a listing already shown: one computation per keystroke.
void BM_FilterTyping(benchmark::State &state)
{
    const PreparedListing listing(entries());
    listing.visible({true, "", std::nullopt, PaneSortKey::name, true}, {}); // the listing as first shown
    for (auto _ : state) {
        std::string typed;
        for (char c : std::string("report")) {
            typed += c;
            benchmark::DoNotOptimize(
                listing.visible({true, typed, std::nullopt, PaneSortKey::name, true}, {}));
        }
    }
}
BENCHMARK(BM_FilterTyping)->Unit(benchmark::kMillisecond);

} // namespace
