#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/FileDigest.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

// Hashing a local file through the local file service, as the checksum tools do (256 KiB reads).
// bench/digest-compare.sh times it against coreutils on a 1 GiB file; it needs CORVANE_BENCH_FILE.

namespace {

void hashFile(benchmark::State &state, corvane::DigestAlgorithm algorithm)
{
    const char *path = corvane::bench::environmentValue("CORVANE_BENCH_FILE");
    if (path == nullptr) {
        state.SkipWithError("CORVANE_BENCH_FILE is not set");
        return;
    }
    corvane::LocalFileService local;
    const corvane::FileDigest digest;
    for (auto _ : state)
        benchmark::DoNotOptimize(digest.digest(path, algorithm, local, {}));
}

void BM_DigestSha256(benchmark::State &state)
{
    hashFile(state, corvane::DigestAlgorithm::sha256);
}
void BM_DigestMd5(benchmark::State &state)
{
    hashFile(state, corvane::DigestAlgorithm::md5);
}
void BM_DigestCrc32(benchmark::State &state)
{
    hashFile(state, corvane::DigestAlgorithm::crc32);
}
BENCHMARK(BM_DigestSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DigestMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DigestCrc32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
