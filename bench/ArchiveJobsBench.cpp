#include "LocalFS/ArchiveJobs.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/SplitJoin.h"
#include "TransferCore/PathText.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>

// The pack, unpack and join commands as a user meets them, from the files to their arrival in the
// destination folder: working folder, walk, archive, delivery (pack and unpack), and the join with its check
// that the output name is free. bench/archive-jobs-compare.sh makes the inputs and times these beside
// `zip -r -6`, `unzip`, `bsdtar -xf` and `cat`.
// BM_Pack packs the folder CORVANE_BENCH_TREE and delivers the archive into a fresh folder under
// CORVANE_BENCH_OUT; BM_Unpack unpacks CORVANE_BENCH_ARCHIVE (by the system's ZIP reader for a ".zip", else
// bsdtar) and delivers its items there; BM_Join joins the parts of CORVANE_BENCH_PART into
// CORVANE_BENCH_OUT/joined. The working folders go to $TMPDIR.

namespace {

using namespace corvane;

void BM_Pack(benchmark::State &state)
{
    const char *tree = bench::environmentValue("CORVANE_BENCH_TREE");
    if (tree == nullptr) {
        state.SkipWithError("CORVANE_BENCH_TREE is not set");
        return;
    }
    LocalFileService local;
    const std::string name(PathText::lastComponent(tree));
    const RemoteEntry folder{name, RemoteEntry::Kind::directory, std::nullopt, std::nullopt, std::nullopt};
    bench::writeIntoFreshFolders(state, [&](const std::string &out) {
        const ArchiveJobs::Made made = ArchiveJobs::pack({{tree, folder}}, name + ".zip", {});
        benchmark::DoNotOptimize(ArchiveJobs::deliver(made.folder, made.items, out, local, {}));
    });
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Unpack(benchmark::State &state)
{
    const char *archive = bench::environmentValue("CORVANE_BENCH_ARCHIVE");
    if (archive == nullptr) {
        state.SkipWithError("CORVANE_BENCH_ARCHIVE is not set");
        return;
    }
    LocalFileService local;
    const auto kind = std::string_view(archive).ends_with(".zip") ? ArchiveJobs::ArchiveKind::zip
                                                                  : ArchiveJobs::ArchiveKind::external;
    bench::writeIntoFreshFolders(state, [&](const std::string &out) {
        const ArchiveJobs::Made made = ArchiveJobs::unpack(archive, kind, {});
        benchmark::DoNotOptimize(ArchiveJobs::deliver(made.folder, made.items, out, local, {}));
    });
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Join(benchmark::State &state)
{
    const char *part = bench::environmentValue("CORVANE_BENCH_PART");
    if (part == nullptr) {
        state.SkipWithError("CORVANE_BENCH_PART is not set");
        return;
    }
    LocalFileService local;
    bench::writeIntoFreshFolders(state, [&](const std::string &out) {
        const std::string output = out + "/joined";
        if (ArchiveJobs::somethingAt(local, output))
            throw ArchiveJobs::Failure("joined already exists.");
        benchmark::DoNotOptimize(SplitJoin{}.join(part, output, local, &local, {}, {}));
    });
}
BENCHMARK(BM_Join)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
