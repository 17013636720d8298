// Planning a batch rename of 1,000 and 10,000 camera names (IMG_00001.JPG, ...) with the sheet's template
// "[N].[E]" and a regular-expression find, as the batch-rename sheet does on every keystroke: it must stay
// well within a 60 Hz frame (16 ms) for 10,000 names. bench/rename-compare.sh sets it beside `perl -pe`
// doing the same substitution over the same names.

#include "TransferCore/Rename/RenamePlan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace corvane;

std::vector<RenamePlan::Source> cameraNames(std::size_t count)
{
    std::vector<RenamePlan::Source> sources;
    sources.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05zu.JPG", i);
        sources.push_back(RenamePlan::Source{name, currentDate()});
    }
    return sources;
}

void BM_RenamePlan(benchmark::State &state)
{
    const std::vector<RenamePlan::Source> sources = cameraNames(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> existing;
    for (const RenamePlan::Source &source : sources)
        existing.push_back(source.name);
    const RenamePlan::Options options{RenamePlan::Pattern{"[N].[E]", 1, 1, 1},
                                      RenamePlan::Replacement{"img_(\\d+)", "photo-$1", true, false},
                                      RenamePlan::Casing::unchanged};
    std::size_t renamed = 0;
    for (auto _ : state) {
        const std::vector<RenamePlan::Entry> entries = RenamePlan::plan(sources, options, existing);
        renamed = 0;
        for (const RenamePlan::Entry &entry : entries)
            renamed += entry.willRename() ? 1 : 0;
        benchmark::DoNotOptimize(RenamePlan::reusesOldNames(entries));
    }
    state.counters["renamed"] = static_cast<double>(renamed);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RenamePlan)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
