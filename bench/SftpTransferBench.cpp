// Download and upload of one file over SFTP through the file service, reader and writer, on the test sshd.
// bench/sftp-compare.sh runs it on a 1 GiB file beside OpenSSH's sftp and scp and prints the ratios.
//
// Needs the test-server variables (CORVANE_TEST_SSH_HOST, _PORT, _USER, _KEY_ED25519) and:
//   CORVANE_BENCH_SFTP_REMOTE  the file on the server that the downloads read and the uploads write
//   CORVANE_BENCH_SFTP_LOCAL   the local file that the uploads read
//   CORVANE_BENCH_SFTP_COPY    the local file that the downloads write
// Each transfer moves the data in chunks of 1 MiB, as the transfer executor does.

#include "bench/BenchSupport.h"
#include "tests/SFTPAdapter/SftpTestSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace corvane {
namespace {

constexpr std::size_t chunkSize = 1 << 20;
constexpr std::int64_t checkpointInterval = 8 << 20;

struct Setting {
    test::SftpServer server;
    std::string remote;
    std::string local;
    std::string copy;
};

std::optional<Setting> setting()
{
    for (const char *name : {"CORVANE_TEST_SSH_HOST", "CORVANE_TEST_SSH_PORT", "CORVANE_TEST_SSH_USER",
                             "CORVANE_TEST_SSH_KEY_ED25519", "CORVANE_BENCH_SFTP_REMOTE",
                             "CORVANE_BENCH_SFTP_LOCAL", "CORVANE_BENCH_SFTP_COPY"})
        if (bench::environmentValue(name) == nullptr)
            return std::nullopt;
    Setting found;
    found.server.host = bench::environmentValue("CORVANE_TEST_SSH_HOST");
    found.server.port = std::atoll(bench::environmentValue("CORVANE_TEST_SSH_PORT"));
    found.server.user = bench::environmentValue("CORVANE_TEST_SSH_USER");
    found.server.key = bench::environmentValue("CORVANE_TEST_SSH_KEY_ED25519");
    found.remote = bench::environmentValue("CORVANE_BENCH_SFTP_REMOTE");
    found.local = bench::environmentValue("CORVANE_BENCH_SFTP_LOCAL");
    found.copy = bench::environmentValue("CORVANE_BENCH_SFTP_COPY");
    return found;
}

// How an upload ends: as a plain copy (every byte acknowledged, then the handle closed), as the writer's
// finish (which also asks the server to flush to disk), or as the executor runs it (a sync every 8 MiB,
// then finish).
enum class UploadEnd { close, finish, checkpoints };

void download(benchmark::State &state)
{
    const std::optional<Setting> found = setting();
    if (!found) {
        state.SkipWithError("the test-server and CORVANE_BENCH_SFTP_* variables are not set");
        return;
    }
    bench::runDownloads(
        state, [&] { return test::openSftpSession(found->server, found->server.port); }, found->remote,
        found->copy, chunkSize);
}

void upload(benchmark::State &state, UploadEnd end)
{
    const std::optional<Setting> found = setting();
    if (!found) {
        state.SkipWithError("the test-server and CORVANE_BENCH_SFTP_* variables are not set");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto session = test::openSftpSession(found->server, found->server.port);
        auto writer = session->openWriter(found->remote, 0, {});
        try {
            bytes += bench::copyFromLocalFile(found->local, *writer, chunkSize,
                                              end == UploadEnd::checkpoints ? checkpointInterval : 0);
        } catch (const std::system_error &) {
            state.SkipWithError("cannot read the local file");
        }
        if (end != UploadEnd::close)
            writer->finish({});
        writer->close();
        session->close();
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(download)->Name("SftpDownload")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upload, close, UploadEnd::close)
    ->Name("SftpUpload")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upload, finish, UploadEnd::finish)
    ->Name("SftpUploadFinished")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upload, checkpoints, UploadEnd::checkpoints)
    ->Name("SftpUploadCheckpointed")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane
