#include "LocalFS/ExternalArchive.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

// Unpacking an archive through the system archiver, with every check around bsdtar: the two listings, the
// name and size checks, the once-a-second walk of the destination while bsdtar writes, and the walk of what
// was written. bench/archiver-compare.sh times it beside plain `bsdtar -xf` on an archive of 100,000 small
// files; the difference is the cost of those checks.
// BM_ExternalUnpack needs CORVANE_BENCH_ARCHIVE and unpacks it into a fresh folder under CORVANE_BENCH_OUT
// (left there for the script to empty), or else under the temporary folder, removed after each iteration.

namespace {

namespace fs = std::filesystem;

void BM_ExternalUnpack(benchmark::State &state)
{
    const char *archive = corvane::bench::environmentValue("CORVANE_BENCH_ARCHIVE");
    if (archive == nullptr) {
        state.SkipWithError("CORVANE_BENCH_ARCHIVE is not set");
        return;
    }
    corvane::bench::writeIntoFreshFolders(
        state, [archive](const std::string &folder) { corvane::ExternalArchive::unpack(archive, folder); });
}
BENCHMARK(BM_ExternalUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
