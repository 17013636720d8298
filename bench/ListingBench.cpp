#include "BenchSupport.h"

#include "TransferCore/Listing/ListingSearch.h"
#include "TransferCore/Listing/SelectionMask.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

// Picking names by mask and by type-ahead over large listings. The names come from the file named by
// CORVANE_BENCH_NAMES (one a line, as bench/listing-compare.sh writes them for the Python peer), or are
// made up here when it is unset.
namespace {

std::vector<std::string> madeUpNames(std::size_t count)
{
    static const char *const stems[] = {"report", "Photo", "caf\u00e9", "notes", "\u00c9t\u00e9", "archive"};
    static const char *const extensions[] = {"jpg", "PNG", "txt", "tar.gz", "md", "pdf"};
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        names.push_back(std::string(stems[index % 6]) + "-" + std::to_string(index) + "." +
                        extensions[index / 6 % 6]);
    return names;
}

std::vector<std::string> benchNames(std::size_t count)
{
    const char *file = corvane::bench::environmentValue("CORVANE_BENCH_NAMES");
    if (file == nullptr)
        return madeUpNames(count);
    std::vector<std::string> names;
    std::ifstream input(file);
    for (std::string line; names.size() < count && std::getline(input, line);)
        names.push_back(line);
    return names;
}

void runMask(benchmark::State &state, const char *mask)
{
    const auto names = benchNames(100'000);
    std::size_t matched = 0;
    for (auto _ : state)
        matched = corvane::SelectionMask::matchingNames(mask, names).size();
    state.counters["matched"] = static_cast<double>(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}

void BM_MatchingNamesExtension(benchmark::State &state)
{
    runMask(state, "*.jpg");
}
BENCHMARK(BM_MatchingNamesExtension)->Unit(benchmark::kMillisecond);

void BM_MatchingNamesContains(benchmark::State &state)
{
    runMask(state, "report");
}
BENCHMARK(BM_MatchingNamesContains)->Unit(benchmark::kMillisecond);

void BM_MatchingNamesManyStars(benchmark::State &state)
{
    runMask(state, "*a*a*a*a*a*a*a*a*a*a*b");
}
BENCHMARK(BM_MatchingNamesManyStars)->Unit(benchmark::kMillisecond);

// The worst case of a keystroke: the only match is the last name, so every name is searched once.
void BM_FirstMatch(benchmark::State &state)
{
    auto names = benchNames(20'000);
    names.back() = "Zz\u00e9phyr final";
    for (auto _ : state) {
        const auto found =
            corvane::ListingSearch::firstMatch("ZZE", names, names.front(),
                                               state.range(0) == 0 ? corvane::ListingSearch::Scope::prefix
                                                                   : corvane::ListingSearch::Scope::anywhere);
        if (found != names.back())
            state.SkipWithError("the last name was not found");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_FirstMatch)->Arg(0)->Arg(1)->ArgNames({"anywhere"})->Unit(benchmark::kMillisecond);

} // namespace
