// Comparing the two panes: by name, size and time on two listings held in memory (the marks of both sides
// as name sets, as the application applies them), at 10,000 to 100,000 entries a side to show it linear; and
// by content, one pair of files hashed side by side, both on this computer or the right one on the test sshd
// over SFTP. bench/pane-compare-compare.sh runs the content benchmarks on 1 GiB files beside sha256sum of
// both sides (and OpenSSH's sftp get plus sha256sum for the server side).
//
// The content benchmarks need CORVANE_BENCH_LEFT and CORVANE_BENCH_RIGHT (the local pair), and for the
// server CORVANE_BENCH_REMOTE (the right file's path on the server) with the test-server variables.

#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/ContentComparison.h"
#include "TransferCore/Sync/DirectoryComparison.h"
#include "bench/SshBenchSupport.h"
#include "tests/SFTPAdapter/SftpTestSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane {
namespace {

constexpr std::size_t chunkSize = 262'144;
constexpr double tolerance = 2;

// `count` files a side; every tenth differs in size, every tenth (shifted) in time, and a twentieth of the
// names are on one side only.
std::pair<std::vector<RemoteEntry>, std::vector<RemoteEntry>> listings(std::int64_t count)
{
    const Date moment{std::chrono::seconds(1'700'000'000)};
    std::vector<RemoteEntry> left;
    std::vector<RemoteEntry> right;
    left.reserve(static_cast<std::size_t>(count));
    right.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index) {
        const std::string name = "entry-" + std::to_string(index) + ".dat";
        left.push_back({name, RemoteEntry::Kind::file, index, moment, std::nullopt});
        RemoteEntry other{index % 20 == 7 ? name + ".only" : name, RemoteEntry::Kind::file,
                          index % 10 == 3 ? index + 1 : index, moment, std::nullopt};
        if (index % 10 == 5)
            other.modifiedAt = moment + std::chrono::seconds(10);
        right.push_back(std::move(other));
    }
    return {std::move(left), std::move(right)};
}

void BM_CompareByNameSizeTime(benchmark::State &state)
{
    const auto [left, right] = listings(state.range(0));
    std::size_t marked = 0;
    for (auto _ : state) {
        const DirectoryComparison::Result result = DirectoryComparison::compare(left, right, tolerance);
        const NameSet leftMarks = result.leftNames();
        const NameSet rightMarks = result.rightNames();
        marked = leftMarks.size() + rightMarks.size();
        benchmark::DoNotOptimize(marked);
    }
    state.counters["marked"] = static_cast<double>(marked);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompareByNameSizeTime)
    ->RangeMultiplier(10)
    ->Range(10'000, 100'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One pair compared through the two services; fails the benchmark when it was not compared.
void comparePair(benchmark::State &state, FileService &left, FileService &right, const std::string &rightPath)
{
    const std::string leftPath = bench::environmentValue("CORVANE_BENCH_LEFT");
    const ContentComparison comparison{FileDigest{chunkSize}};
    const std::vector<ContentComparison::Pair> pairs{{"file", leftPath, rightPath, std::nullopt}};
    for (auto _ : state) {
        const auto outcomes = comparison.compare(pairs, left, right, [](const std::string &) {}, {});
        if (outcomes.front().result.kind == ContentComparison::Result::Kind::notCompared) {
            state.SkipWithError(outcomes.front().result.reason.c_str());
            return;
        }
    }
}

void BM_CompareContentHere(benchmark::State &state)
{
    if (!bench::environmentValue("CORVANE_BENCH_LEFT") || !bench::environmentValue("CORVANE_BENCH_RIGHT")) {
        state.SkipWithError("CORVANE_BENCH_LEFT and CORVANE_BENCH_RIGHT are not set");
        return;
    }
    LocalFileService left;
    LocalFileService right;
    comparePair(state, left, right, bench::environmentValue("CORVANE_BENCH_RIGHT"));
}
BENCHMARK(BM_CompareContentHere)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CompareContentWithServer(benchmark::State &state)
{
    const std::optional<test::SftpServer> server = bench::testSshServer();
    if (!server || !bench::environmentValue("CORVANE_BENCH_LEFT") ||
        !bench::environmentValue("CORVANE_BENCH_REMOTE")) {
        state.SkipWithError(
            "the test-server variables, CORVANE_BENCH_LEFT or CORVANE_BENCH_REMOTE are not set");
        return;
    }
    LocalFileService left;
    const std::shared_ptr<SFTPSession> right = test::openSftpSession(*server, server->port);
    comparePair(state, left, *right, bench::environmentValue("CORVANE_BENCH_REMOTE"));
}
BENCHMARK(BM_CompareContentWithServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace corvane
