// A server file fetched for a drop: fetchPromisedFile over SFTP (the test sshd) into a Promises folder, on
// the GUI thread's event loop as a drop runs it. bench/promise-compare.sh runs it on a 1 GiB file beside
// OpenSSH's sftp get and prints the ratio.
//
// Needs the test-server variables and:
//   CORVANE_BENCH_PROMISE_SFTP    the file on the sshd
//   CORVANE_BENCH_PROMISE_FOLDER  the Promises folder the copy is fetched into

#include "Corvane/Viewer/PromisedFileFetch.h"
#include "bench/BenchSupport.h"
#include "tests/SFTPAdapter/SftpTestSession.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/resource.h>

namespace corvane {
namespace {

void fetchSftp(benchmark::State &state)
{
    for (const char *name :
         {"CORVANE_TEST_SSH_HOST", "CORVANE_TEST_SSH_PORT", "CORVANE_TEST_SSH_USER",
          "CORVANE_TEST_SSH_KEY_ED25519", "CORVANE_BENCH_PROMISE_SFTP", "CORVANE_BENCH_PROMISE_FOLDER"})
        if (bench::environmentValue(name) == nullptr) {
            state.SkipWithError("the test-server and CORVANE_BENCH_PROMISE_* variables are not set");
            return;
        }
    int argc = 1;
    char name[] = "PromiseBench";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    test::SftpServer server;
    server.host = bench::environmentValue("CORVANE_TEST_SSH_HOST");
    server.port = std::atoll(bench::environmentValue("CORVANE_TEST_SSH_PORT"));
    server.user = bench::environmentValue("CORVANE_TEST_SSH_USER");
    server.key = bench::environmentValue("CORVANE_TEST_SSH_KEY_ED25519");
    std::shared_ptr<SFTPSession> session = test::openSftpSession(server, server.port);
    const std::string path = bench::environmentValue("CORVANE_BENCH_PROMISE_SFTP");
    const RemoteEntry entry{"copy.bin", RemoteEntry::Kind::file, session->stat(path, {}).size, std::nullopt,
                            std::nullopt};
    for (auto _ : state) {
        QEventLoop loop;
        std::optional<TransferError> failure;
        const auto progress = fetchPromisedFile(
            [&](const std::optional<QUrl> &, const std::optional<TransferError> &error) {
                failure = error;
                loop.quit();
            },
            entry, path, session, bench::environmentValue("CORVANE_BENCH_PROMISE_FOLDER"),
            [](const QString &) {});
        loop.exec();
        if (failure)
            state.SkipWithError(failure->message().c_str());
    }
    // Memory does not grow with the file: the process's peak stays far below its size.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peakMiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    session->close();
}

BENCHMARK(fetchSftp)->Name("PromiseFetchSftp")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane
