// The styling lookup over a whole listing: StylingRules::firstRule with the suggested set over 100,000 names,
// and a many-star mask ("*a*a*a*a*b") over long names that never match, the case where a backtracking
// matcher blows up. bench/styling-compare.sh runs both against grep -c -E on the same names. The names come
// from the files named by CORVANE_BENCH_NAMES and CORVANE_BENCH_LONG_NAMES (one a line), or are made here.

#include "BenchSupport.h"

#include "TransferCore/Styling/StylingRules.h"

#include <string>
#include <vector>

namespace corvane {
namespace {

// Names of a mixed listing: some of each suggested kind, many that no rule takes.
std::vector<std::string> listingNames()
{
    const char *extensions[] = {"txt", "JPG", "tar.gz", "rs", "mkv", "markdown", "o", "json", "PDF", "bak"};
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i)
        names.push_back("file-" + std::to_string(i) + "." + extensions[i % 10]);
    return names;
}

// Long names full of "a" and without "b".
std::vector<std::string> longNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back(std::string(200 + i % 50, 'a') + "-" + std::to_string(i));
    return names;
}

// Looks every name up once per iteration and counts those that a rule styles.
void styleAll(benchmark::State &state, const StylingRules &rules, const std::vector<std::string> &names)
{
    for (auto _ : state) {
        std::size_t styled = 0;
        for (const std::string &name : names)
            styled += rules.firstRule(name) != nullptr;
        benchmark::DoNotOptimize(styled);
        state.counters["styled"] = double(styled);
    }
    state.counters["names"] = double(names.size());
}

void BM_FirstRuleSuggested(benchmark::State &state)
{
    styleAll(state, StylingRules::suggested(),
             bench::linesFromEnvironment("CORVANE_BENCH_NAMES", listingNames));
}
BENCHMARK(BM_FirstRuleSuggested)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ManyStarMask(benchmark::State &state)
{
    const StylingRules rules{{StylingRule{Uuid::random(), "*a*a*a*a*b", "red", "doc.text", "stars"}}};
    styleAll(state, rules, bench::linesFromEnvironment("CORVANE_BENCH_LONG_NAMES", longNames));
}
BENCHMARK(BM_ManyStarMask)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace corvane
