// The preview cache: one server file fetched into the cache over SFTP (the test sshd) and over plain FTP (the
// test vsftpd), and the pruning of a large cache folder. bench/preview-compare.sh runs them on a 100 MiB file
// and a 5,000-file cache beside OpenSSH's sftp get, curl and find -delete, and prints the ratios.
//
// Needs the test-server variables and:
//   CORVANE_BENCH_PREVIEW_CACHE  the cache folder the copies are fetched into
//   CORVANE_BENCH_PREVIEW_SFTP   the file on the sshd (PreviewFetchSftp)
//   CORVANE_BENCH_PREVIEW_FTP    the file's path on the vsftpd (PreviewFetchFtp)
//   CORVANE_BENCH_PREVIEW_PRUNE  a cache folder whose files are all older than a day (PreviewPrune)

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Preview/PreviewCacheFiles.h"
#include "bench/BenchSupport.h"
#include "tests/SFTPAdapter/SftpTestSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

namespace corvane {
namespace {

bool haveVariables(benchmark::State &state, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (bench::environmentValue(name) == nullptr) {
            state.SkipWithError("the test-server and CORVANE_BENCH_PREVIEW_* variables are not set");
            return false;
        }
    return true;
}

void fetchInto(benchmark::State &state, FileService &server, const std::string &path)
{
    const std::filesystem::path cache = bench::environmentValue("CORVANE_BENCH_PREVIEW_CACHE");
    LocalFileService local;
    const std::int64_t size = server.stat(path, {}).size.value_or(0);
    for (auto _ : state) {
        PreviewCacheFiles::fetch({server, path, size, local, cache / ".part-bench", cache / "copy", {}}, {});
    }
}

void fetchSftp(benchmark::State &state)
{
    if (!haveVariables(state, {"CORVANE_TEST_SSH_HOST", "CORVANE_TEST_SSH_PORT", "CORVANE_TEST_SSH_USER",
                               "CORVANE_TEST_SSH_KEY_ED25519", "CORVANE_BENCH_PREVIEW_SFTP",
                               "CORVANE_BENCH_PREVIEW_CACHE"}))
        return;
    test::SftpServer server;
    server.host = bench::environmentValue("CORVANE_TEST_SSH_HOST");
    server.port = std::atoll(bench::environmentValue("CORVANE_TEST_SSH_PORT"));
    server.user = bench::environmentValue("CORVANE_TEST_SSH_USER");
    server.key = bench::environmentValue("CORVANE_TEST_SSH_KEY_ED25519");
    auto session = test::openSftpSession(server, server.port);
    fetchInto(state, *session, bench::environmentValue("CORVANE_BENCH_PREVIEW_SFTP"));
    session->close();
}

void fetchFtp(benchmark::State &state)
{
    if (!haveVariables(state, {"CORVANE_TEST_FTP_HOST", "CORVANE_TEST_FTP_PORT_PLAIN",
                               "CORVANE_TEST_FTP_USER", "CORVANE_TEST_FTP_PASSWORD_FILE",
                               "CORVANE_BENCH_PREVIEW_FTP", "CORVANE_BENCH_PREVIEW_CACHE"}))
        return;
    std::ifstream passwordFile(bench::environmentValue("CORVANE_TEST_FTP_PASSWORD_FILE"));
    std::string password;
    std::getline(passwordFile, password);
    const auto session = FTPSession::create(
        Endpoint::make(bench::environmentValue("CORVANE_TEST_FTP_HOST"),
                       std::atoll(bench::environmentValue("CORVANE_TEST_FTP_PORT_PLAIN")),
                       TransferProtocol::ftp),
        FTPCredentials{bench::environmentValue("CORVANE_TEST_FTP_USER"), password, std::nullopt});
    fetchInto(state, *session, bench::environmentValue("CORVANE_BENCH_PREVIEW_FTP"));
}

void prune(benchmark::State &state)
{
    if (!haveVariables(state, {"CORVANE_BENCH_PREVIEW_PRUNE"}))
        return;
    const std::filesystem::path folder = bench::environmentValue("CORVANE_BENCH_PREVIEW_PRUNE");
    for (auto _ : state)
        state.counters["removed"] = static_cast<double>(
            PreviewCacheFiles::prune(folder, PreviewCachePolicy::standard, currentDate(), {}).size());
}

BENCHMARK(fetchSftp)->Name("PreviewFetchSftp")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fetchFtp)->Name("PreviewFetchFtp")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(prune)->Name("PreviewPrune")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane
