// The first listing of a saved server through the connection model, as a pane opening the server does: a new
// connection (SFTP with the test account's key, or FTPS with explicit TLS and its password), then the listing
// of the starting folder, then the connection dropped. The folders are CORVANE_BENCH_SFTP_FOLDER and
// CORVANE_BENCH_FTP_FOLDER (as the FTP server shows it), else the SSH scratch folder and the FTP root. The
// server's host key is trusted for good once before the timed runs. bench/connection-compare.sh times `sftp
// -b` and `curl --ssl-reqd` doing the same work against the same test servers (their variables come from
// `scripts/test-servers.sh env`).

#include "BenchSupport.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "SQLiteStore/SQLiteTrustStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

std::string required(const char *variable)
{
    const char *value = bench::environmentValue(variable);
    if (!value)
        throw std::runtime_error(std::string(variable) +
                                 " is not set: run under scripts/test-servers.sh env");
    return value;
}

std::string folder(const char *variable, std::string otherwise)
{
    const char *value = bench::environmentValue(variable);
    return value ? value : otherwise;
}

std::string firstLine(const std::string &path)
{
    std::string line;
    std::getline(std::ifstream(path), line);
    return line;
}

// One connection model with a trust database of its own, answering host-key questions with "trust for good".
class ConnectionRig {
public:
    ConnectionRig()
    {
        const auto database = folder_.path() / "trust.sqlite";
        {
            SQLiteStateStore migrated(database);
        }
        model_ = std::make_unique<ConnectionModel>(std::make_shared<SQLiteTrustStore>(database), center_);
        QObject::connect(&center_, &InteractionCenter::tokenChanged, &center_, [this] {
            if (!center_.pending())
                return;
            const std::int64_t token = center_.token();
            QTimer::singleShot(0, &center_, [this, token] {
                center_.answer(InteractionAnswer{answer::AcceptHostKeyPermanently{}}, token);
            });
        });
    }

    // Connects, lists the profile's folder (or the home folder) and drops the connection; the entry count.
    std::size_t firstListing(const ConnectionProfile &profile, const Credential &credential)
    {
        auto future = model_->service(profile, credential);
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::shared_ptr<FileService> service = future.result();
        if (!service)
            throw std::runtime_error("the connection failed: " +
                                     model_->message().value_or(QString()).toStdString());
        const std::size_t entries = service->listDirectory(profile.remotePath, {}).size();
        model_->disconnect(profile.id());
        return entries;
    }

private:
    bench::ScratchFolder folder_;
    InteractionCenter center_;
    std::unique_ptr<ConnectionModel> model_;
};

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "ConnectionBench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

void runFirstListings(benchmark::State &state, const ConnectionProfile &profile, const Credential &credential)
{
    application();
    ConnectionRig rig;
    rig.firstListing(profile, credential); // trusts the host key for good
    std::size_t entries = 0;
    for (auto _ : state)
        entries = rig.firstListing(profile, credential);
    state.counters["entries"] = double(entries);
}

void BM_FirstListingSftp(benchmark::State &state)
{
    const ConnectionProfile profile(
        {.id = Uuid::random(),
         .name = "Bench",
         .endpoint = Endpoint{required("CORVANE_TEST_SSH_HOST"),
                              std::stoll(required("CORVANE_TEST_SSH_PORT")), TransferProtocol::sftp},
         .username = required("CORVANE_TEST_SSH_USER"),
         .authMethod = AuthMethod::privateKey,
         .remotePath = folder("CORVANE_BENCH_SFTP_FOLDER", required("CORVANE_TEST_SSH_SCRATCH"))});
    runFirstListings(state, profile,
                     credential::PrivateKey{required("CORVANE_TEST_SSH_KEY_ED25519"), std::nullopt});
}
BENCHMARK(BM_FirstListingSftp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_FirstListingFtps(benchmark::State &state)
{
    const ConnectionProfile profile(
        {.id = Uuid::random(),
         .name = "Bench",
         .endpoint =
             Endpoint{required("CORVANE_TEST_FTP_HOST"),
                      std::stoll(required("CORVANE_TEST_FTP_PORT_EXPLICIT")), TransferProtocol::ftpsExplicit},
         .username = required("CORVANE_TEST_FTP_USER"),
         .remotePath = folder("CORVANE_BENCH_FTP_FOLDER", "/"),
         .caBundlePath = required("CORVANE_TEST_CA_CERT")});
    runFirstListings(state, profile,
                     credential::Password{firstLine(required("CORVANE_TEST_FTP_PASSWORD_FILE"))});
}
BENCHMARK(BM_FirstListingFtps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
} // namespace corvane
