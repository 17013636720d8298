// Download and upload of one file over SCP through the SCP file service, reader and writer, on the test sshd,
// directly and through the jump-host tunnel to the second sshd. bench/scp-compare.sh runs it on a 1 GiB file
// beside OpenSSH's scp (directly and with -J) and prints the ratios.
//
// Needs the test-server variables (CORVANE_TEST_SSH_HOST, _PORT, _USER, _KEY_ED25519,
// CORVANE_TEST_JUMP_TARGET_HOST, _PORT) and:
//   CORVANE_BENCH_SCP_REMOTE  the file on the server that the downloads read and the uploads write
//   CORVANE_BENCH_SCP_LOCAL   the local file that the uploads read
//   CORVANE_BENCH_SCP_COPY    the local file that the downloads write
// Each transfer moves the data in chunks of 1 MiB, as the transfer executor does.

#include "SFTPAdapter/SCPSession.h"
#include "SFTPAdapter/SSHForward.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "SFTPAdapter/SSHSignIn.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

#include <sys/stat.h>

namespace corvane {
namespace {

constexpr std::size_t chunkSize = 1 << 20;

struct Setting {
    std::string host;
    std::int64_t port = 0;
    std::string targetHost;
    std::int64_t targetPort = 0;
    std::string user;
    std::string key;
    std::string remote;
    std::string local;
    std::string copy;
};

std::optional<Setting> setting()
{
    for (const char *name :
         {"CORVANE_TEST_SSH_HOST", "CORVANE_TEST_SSH_PORT", "CORVANE_TEST_SSH_USER",
          "CORVANE_TEST_SSH_KEY_ED25519", "CORVANE_TEST_JUMP_TARGET_HOST", "CORVANE_TEST_JUMP_TARGET_PORT",
          "CORVANE_BENCH_SCP_REMOTE", "CORVANE_BENCH_SCP_LOCAL", "CORVANE_BENCH_SCP_COPY"})
        if (bench::environmentValue(name) == nullptr)
            return std::nullopt;
    return Setting{bench::environmentValue("CORVANE_TEST_SSH_HOST"),
                   std::atoll(bench::environmentValue("CORVANE_TEST_SSH_PORT")),
                   bench::environmentValue("CORVANE_TEST_JUMP_TARGET_HOST"),
                   std::atoll(bench::environmentValue("CORVANE_TEST_JUMP_TARGET_PORT")),
                   bench::environmentValue("CORVANE_TEST_SSH_USER"),
                   bench::environmentValue("CORVANE_TEST_SSH_KEY_ED25519"),
                   bench::environmentValue("CORVANE_BENCH_SCP_REMOTE"),
                   bench::environmentValue("CORVANE_BENCH_SCP_LOCAL"),
                   bench::environmentValue("CORVANE_BENCH_SCP_COPY")};
}

// Where the session runs: straight to the main sshd, or to the second one through a tunnel of the first.
enum class Route { direct, throughJumpHost };

SSHConnection signedIn(const Setting &found, const std::string &host, std::int64_t port, UniqueSocket through)
{
    SSHConnection connection = openConnection(host, port, std::nullopt, std::move(through), SSHTimeouts{});
    signIn(connection.session(), found.user, credential::PrivateKey{found.key, std::nullopt});
    return connection;
}

std::shared_ptr<SCPSession> openSession(const Setting &found, Route route)
{
    if (route == Route::direct)
        return SCPSession::make(signedIn(found, found.host, found.port, {}), "app.corvane.scp.bench");
    UniqueSocket tunnel =
        SSHForward::open(signedIn(found, found.host, found.port, {}), found.targetHost, found.targetPort);
    return SCPSession::make(signedIn(found, found.targetHost, found.targetPort, std::move(tunnel)),
                            "app.corvane.scp.bench");
}

void download(benchmark::State &state, Route route)
{
    const std::optional<Setting> found = setting();
    if (!found) {
        state.SkipWithError("the test-server and CORVANE_BENCH_SCP_* variables are not set");
        return;
    }
    bench::runDownloads(
        state, [&] { return openSession(*found, route); }, found->remote, found->copy, chunkSize);
}

void upload(benchmark::State &state, Route route)
{
    const std::optional<Setting> found = setting();
    if (!found) {
        state.SkipWithError("the test-server and CORVANE_BENCH_SCP_* variables are not set");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto session = openSession(*found, route);
        struct stat info {};
        if (::stat(found->local.c_str(), &info) != 0) {
            state.SkipWithError("cannot read the local file");
            return;
        }
        auto writer = session->openWriterWithSize(found->remote, 0, info.st_size, {});
        try {
            bytes += bench::copyFromLocalFile(found->local, *writer, chunkSize);
        } catch (const std::system_error &) {
            state.SkipWithError("cannot read the local file");
        }
        writer->finish({});
        writer->close();
        session->close();
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK_CAPTURE(download, direct, Route::direct)
    ->Name("ScpDownload")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upload, direct, Route::direct)
    ->Name("ScpUpload")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(download, tunnel, Route::throughJumpHost)
    ->Name("ScpDownloadThroughJumpHost")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(upload, tunnel, Route::throughJumpHost)
    ->Name("ScpUploadThroughJumpHost")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane
