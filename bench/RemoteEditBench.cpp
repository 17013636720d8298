// Starting a remote edit of one server file over SFTP on the test sshd: the connection, the checks, the
// download into a new working folder, its SHA-256 and the saved record. bench/remote-edit-compare.sh runs it
// on a 100 MiB file beside OpenSSH's sftp get followed by sha256sum and prints the ratio.
//
// Needs the test-server variables (CORVANE_TEST_SSH_HOST, _PORT, _USER, _KEY_ED25519) and:
//   CORVANE_BENCH_REMOTE_EDIT_REMOTE  the file on the server to edit
//   CORVANE_BENCH_REMOTE_EDIT_ROOT    the workspace folder; it holds the last session afterwards

#include "LocalFS/LocalFileService.h"
#include "TransferCore/RemoteEdit/RemoteEditWorkspace.h"
#include "bench/BenchSupport.h"
#include "tests/SFTPAdapter/SftpTestSession.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

namespace corvane {
namespace {

void startSession(benchmark::State &state)
{
    for (const char *name : {"CORVANE_TEST_SSH_HOST", "CORVANE_TEST_SSH_PORT", "CORVANE_TEST_SSH_USER",
                             "CORVANE_TEST_SSH_KEY_ED25519", "CORVANE_BENCH_REMOTE_EDIT_REMOTE",
                             "CORVANE_BENCH_REMOTE_EDIT_ROOT"})
        if (bench::environmentValue(name) == nullptr) {
            state.SkipWithError("the test-server and CORVANE_BENCH_REMOTE_EDIT_* variables are not set");
            return;
        }
    test::SftpServer server;
    server.host = bench::environmentValue("CORVANE_TEST_SSH_HOST");
    server.port = std::atoll(bench::environmentValue("CORVANE_TEST_SSH_PORT"));
    server.user = bench::environmentValue("CORVANE_TEST_SSH_USER");
    server.key = bench::environmentValue("CORVANE_TEST_SSH_KEY_ED25519");
    const std::string remote = bench::environmentValue("CORVANE_BENCH_REMOTE_EDIT_REMOTE");
    const RemoteEditWorkspace workspace{bench::environmentValue("CORVANE_BENCH_REMOTE_EDIT_ROOT")};
    LocalFileService local;
    std::optional<Uuid> previous;
    for (auto _ : state) {
        if (previous)
            workspace.discard(*previous);
        auto session = test::openSftpSession(server, server.port);
        previous = workspace.start(Uuid::random(), remote, *session, local, {}).id;
        session->close();
    }
}

BENCHMARK(startSession)->Name("RemoteEditStart")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane
