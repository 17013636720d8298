#include "TransferCore/ThreadName.h"

#include <benchmark/benchmark.h>

// Labels are cut for every named worker; this keeps an eye on that cost staying negligible.
static void BM_OsThreadName(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::osThreadName("app.corvane.sftp.build-host.4F1C6B2A"));
}
BENCHMARK(BM_OsThreadName);
