// One reload of the volumes list from this process's mount table (parsing, the hidden-volume rule, statvfs of
// each volume), without the disk service. bench/volumes-compare.sh runs it beside findmnt plus df with 200
// bind mounts in a private mount namespace.

#include "Platform/Mounts.h"

#include <benchmark/benchmark.h>

namespace {

void readVolumes(benchmark::State &state)
{
    std::size_t count = 0;
    for (auto _ : state) {
        const auto volumes = corvane::Mounts::readVolumes({});
        count = volumes.size();
        benchmark::DoNotOptimize(volumes.data());
    }
    state.counters["volumes"] = static_cast<double>(count);
}
BENCHMARK(readVolumes)->Unit(benchmark::kMillisecond);

} // namespace
