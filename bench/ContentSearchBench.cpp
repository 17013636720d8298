#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/ContentSearch.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>

// Searching every file of a local folder tree for a term, case ignored, one file after the other, as the
// file search does (64 KiB reads). bench/content-search-compare.sh times it against `grep -rlF -i`; it needs
// CORVANE_BENCH_FOLDER and CORVANE_BENCH_TERM. The counter "matched" is the number of files matched.

namespace {

void BM_ContentSearchTree(benchmark::State &state)
{
    const char *folder = corvane::bench::environmentValue("CORVANE_BENCH_FOLDER");
    const char *term = corvane::bench::environmentValue("CORVANE_BENCH_TERM");
    if (folder == nullptr || term == nullptr) {
        state.SkipWithError("CORVANE_BENCH_FOLDER or CORVANE_BENCH_TERM is not set");
        return;
    }
    corvane::LocalFileService local;
    const corvane::ContentSearch search;
    const corvane::ContentSearch::Options ignoringCase;
    std::int64_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto &item : std::filesystem::recursive_directory_iterator(folder)) {
            if (!item.is_regular_file())
                continue;
            const auto result = search.search(term, item.path().string(), local,
                                              static_cast<std::int64_t>(item.file_size()), ignoringCase, {});
            matched += result.kind == corvane::ContentSearch::Result::Kind::matched ? 1 : 0;
        }
    }
    state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_ContentSearchTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
