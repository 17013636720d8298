// What a person reads of each kind of failure, met for real: a port where nothing listens (SSH and FTP), a
// key file that is not there, a listener that never answers, a wrong password, certificates that are
// self-signed, from an authority this computer does not trust, for another host or expired, a folder the
// account may not write to, a full disk and a name already taken. Each case meets its failure on the test
// servers (or this computer's disk) and checks the words shown for it.

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/LocalFileService.h"
#include "SFTPAdapter/SSHSessionStart.h"
#include "TransferCore/FailureWords.h"
#include "TransferCore/Sessions/PrivateKeyFile.h"
#include "tests/FTPAdapter/FtpTestServers.h"
#include "tests/SFTPAdapter/ChildProcess.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <functional>

namespace corvane {
namespace {

constexpr std::string_view certificateSetting =
    " To trust it, choose that certificate, or the authority that issued it, in the server's \"Certificate "
    "authority\" setting.";

// A listener on a port of its own that takes connections and never says a word.
class SilentListener {
public:
    SilentListener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr *>(&address), size);
        ::listen(socket_, 4);
        ::getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(socket_); }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    std::int64_t port() const { return port_; }

private:
    int socket_ = -1;
    std::int64_t port_ = 0;
};

// The FTP server of the test set-up on the port in `portVariable`; empty when it is not running.
std::optional<Endpoint> ftpEndpoint(const char *portVariable, TransferProtocol protocol)
{
    const auto host = test::testServerVariable("CORVANE_TEST_FTP_HOST");
    const auto port = test::testServerVariable(portVariable);
    if (!host || !port)
        return std::nullopt;
    return Endpoint::make(*host, std::stoll(*port), protocol);
}

FTPCredentials ftpCredentials(std::string password, bool withCA)
{
    return FTPCredentials{test::testServerVariable("CORVANE_TEST_FTP_USER").value_or(""), std::move(password),
                          withCA ? test::testServerVariable("CORVANE_TEST_CA_CERT") : std::nullopt};
}

std::string ftpPassword()
{
    const auto file = test::testServerVariable("CORVANE_TEST_FTP_PASSWORD_FILE");
    return file ? test::passwordIn(*file) : std::string();
}

// The failure a listing on an FTP server with these settings meets.
std::optional<TransferError> ftpListingFailure(const Endpoint &endpoint, const FTPCredentials &credentials)
{
    const auto session = FTPSession::create(endpoint, credentials);
    return test::caught<TransferError>([&] { session->listDirectoryLenient("/", {}); });
}

// The failure against a TLS server of the test's own with a certificate of `kind`.
std::optional<TransferError> madeCertificateFailure(const char *kind)
{
    std::vector<std::string> argv{CORVANE_TLS_CERTIFICATE_SERVER, "--kind", kind};
    if (const auto ca = test::testServerVariable("CORVANE_TEST_CA_CERT")) {
        argv.insert(argv.end(), {"--ca-cert", *ca, "--ca-key",
                                 (std::filesystem::path(*ca).parent_path() / "ca.key").string()});
    }
    test::ChildProcess server(argv);
    const std::optional<std::string> port = server.readLine();
    if (!port)
        return std::nullopt;
    return ftpListingFailure(Endpoint::make("127.0.0.1", std::stoll(*port), TransferProtocol::ftpsExplicit),
                             ftpCredentials("unused", true));
}

struct WordsCase {
    const char *name;
    // Meets the failure; nothing when the servers it needs are not running.
    std::function<std::optional<TransferError>()> meet;
    std::string words;
};

class FailureWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(FailureWordsTest, SaysTheCauseAndTheNextStep)
{
    const std::optional<TransferError> failure = GetParam().meet();
    if (!failure)
        GTEST_SKIP() << "the servers of this case are not running";
    // A port or key file the case chose stands in the words for "{port}" or "{key}".
    std::string words = GetParam().words;
    for (const auto &[mark, value] :
         {std::pair<std::string, std::string>{"{port}",
                                              failure->cause() ? std::to_string(failure->cause()->port) : ""},
          {"{key}", failure->cause() ? failure->cause()->path : ""}})
        if (const std::size_t at = words.find(mark); at != std::string::npos)
            words.replace(at, mark.size(), value);
    EXPECT_EQ(shownFailure("Files", *failure), "Files: " + words)
        << "the library said: " << failure->message();
}

// A port on this computer where nothing listens: it was listening a moment ago.
std::int64_t closedPort()
{
    return SilentListener().port();
}

std::optional<TransferError> silentServer()
{
    const SilentListener listener;
    SSHTimeouts timeouts;
    timeouts.session = std::chrono::seconds(1);
    timeouts.socketIO = std::chrono::seconds(1);
    return test::caught<TransferError>(
        [&] { openConnection("127.0.0.1", listener.port(), std::nullopt, UniqueSocket(), timeouts); });
}

std::optional<TransferError> ftpCase(const char *portVariable, TransferProtocol protocol, bool withCA,
                                     std::string password)
{
    const std::optional<Endpoint> endpoint = ftpEndpoint(portVariable, protocol);
    if (!endpoint)
        return std::nullopt;
    return ftpListingFailure(*endpoint, ftpCredentials(std::move(password), withCA));
}

// A folder of the test account's that it may not write in, and a folder made in it over SFTP.
std::optional<TransferError> writeProtectedFolder()
{
    const auto host = test::testServerVariable("CORVANE_TEST_SSH_HOST");
    const auto port = test::testServerVariable("CORVANE_TEST_SSH_PORT");
    const auto user = test::testServerVariable("CORVANE_TEST_SSH_USER");
    const auto key = test::testServerVariable("CORVANE_TEST_SSH_KEY_ED25519");
    const auto scratch = test::testServerVariable("CORVANE_TEST_SSH_SCRATCH");
    if (!host || !port || !user || !key || !scratch)
        return std::nullopt;
    const test::SftpServer server{*host, std::stoll(*port), *user, *key, *scratch, {}};
    const test::ScratchFolder folder(*scratch);
    const auto session = test::openSftpSession(server, server.port);
    const std::string locked = folder.path() + "/locked";
    session->makeDirectory(locked, {});
    session->setPermissions(0555, locked, {});
    auto failure = test::caught<TransferError>([&] { session->makeDirectory(locked + "/inner", {}); });
    session->setPermissions(0755, locked, {});
    return failure;
}

// A file written onto a small disk of its own until the disk is full.
std::optional<TransferError> fullDisk()
{
    const test::TempFolder mountPoint;
    if (::mount("corvane-test", mountPoint.path().c_str(), "tmpfs", 0, "size=1m") != 0)
        return std::nullopt;
    std::optional<TransferError> failure;
    {
        LocalFileService local;
        const std::vector<std::uint8_t> chunk(256 * 1024, 'x');
        failure = test::caught<TransferError>([&] {
            const auto writer = local.openWriter((mountPoint / "big.bin").string(), 0, {});
            for (int round = 0; round < 16; ++round)
                writer->write(chunk, {});
            writer->finish({});
        });
    }
    ::umount2(mountPoint.path().c_str(), MNT_DETACH);
    return failure;
}

std::optional<TransferError> takenName()
{
    const test::TempFolder folder;
    std::filesystem::create_directory(folder / "Reports");
    LocalFileService local;
    return test::caught<TransferError>([&] { local.makeDirectory((folder / "Reports").string(), {}); });
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureWordsTest,
    testing::Values(
        WordsCase{
            "SshPortClosed",
            [] {
                return test::caught<TransferError>([] {
                    openConnection("127.0.0.1", closedPort(), std::nullopt, UniqueSocket(), SSHTimeouts{});
                });
            },
            "nothing is listening on port {port} of 127.0.0.1. Check the address and port, and that the "
            "server is running."},
        WordsCase{
            "FtpPortClosed",
            [] {
                return ftpListingFailure(Endpoint::make("127.0.0.1", closedPort(), TransferProtocol::ftp),
                                         ftpCredentials("unused", false));
            },
            "nothing is listening on port {port} of 127.0.0.1. Check the address and port, and that the "
            "server is running."},
        WordsCase{
            "KeyFileMissing",
            [] {
                return test::caught<TransferError>(
                    [] { readKeyLock((test::TempFolder() / "id_gone").string()); });
            },
            "the key file {key} is not there. Choose the key in the server's settings, then try again."},
        WordsCase{"SilentServer", silentServer,
                  "the server did not answer within 1 s. Check that it is running and that its address and "
                  "port are right, then try again."},
        WordsCase{
            "WrongPassword",
            [] { return ftpCase("CORVANE_TEST_FTP_PORT_PLAIN", TransferProtocol::ftp, false, "wrong"); },
            "the server did not accept the user name and password or key. Check them in the server's "
            "settings, then try again."},
        WordsCase{"SelfSignedCertificate", [] { return madeCertificateFailure("self-signed"); },
                  "the server's certificate is self-signed, so nothing vouches that it is the server's." +
                      std::string(certificateSetting)},
        WordsCase{"UntrustedAuthority",
                  [] {
                      return ftpCase("CORVANE_TEST_FTP_PORT_EXPLICIT", TransferProtocol::ftpsExplicit, false,
                                     ftpPassword());
                  },
                  "the server's certificate was issued by an authority this computer does not trust." +
                      std::string(certificateSetting)},
        WordsCase{"CertificateForAnotherHost",
                  [] {
                      return ftpCase("CORVANE_TEST_FTP_PORT_WRONG_NAME", TransferProtocol::ftpsExplicit, true,
                                     ftpPassword());
                  },
                  "the server's certificate names another host (wrong.invalid). Use the name it names as the "
                  "server's address, or ask the server's administrator for a certificate for this one."},
        WordsCase{"ExpiredCertificate", [] { return madeCertificateFailure("expired"); },
                  "the server's certificate has expired. Ask the server's administrator to renew it; until "
                  "then the connection cannot be trusted."},
        WordsCase{"PermissionDenied", writeProtectedFolder,
                  "permission was denied. Check that this account may read or change it."},
        WordsCase{"DiskFull", fullDisk,
                  "there is not enough free space (or the quota is used up). Make room, then try again."},
        WordsCase{"NameTaken", takenName,
                  "a file or folder of that name already exists. Choose another name."}),
    [](const testing::TestParamInfo<WordsCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
