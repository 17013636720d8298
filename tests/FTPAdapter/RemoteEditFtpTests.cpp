// An FTP server cannot have a file replaced atomically or safely, so its files are not taken for editing.

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/RemoteEdit/RemoteEditWorkspace.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Writes a small file straight to the server's disk and asks a workspace to start editing it
// through an explicit-TLS session; the start must throw a cannotReplace error and leave no
// workspace folder behind.
TEST(RemoteEditFtpTest, aVsftpdFileIsRefusedAsIrreplaceable)
{
    CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_FTP_HOST");
    CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_FTP_PORT_EXPLICIT");
    CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_FTP_USER");
    CORVANE_REQUIRE_SERVER_VAR(passwordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");
    CORVANE_REQUIRE_SERVER_VAR(root, "CORVANE_TEST_FTP_ROOT");
    CORVANE_REQUIRE_SERVER_VAR(ca, "CORVANE_TEST_CA_CERT");
    std::ifstream in(passwordFile);
    std::string password;
    // Reads the first line only, without its newline, which would otherwise become part of the
    // password.
    std::getline(in, password);
    const auto session =
        FTPSession::create(Endpoint::make(host, std::stoll(port), TransferProtocol::ftpsExplicit),
                           FTPCredentials{user, password, ca});
    const std::string name = "remote-edit-" + Uuid::random().toString() + ".txt";
    // The temporary stream closes when this statement ends, so the bytes are written out before
    // the workspace starts.
    std::ofstream(fs::path(root) / name) << "hello";

    const test::TempFolder temp;
    const RemoteEditWorkspace workspace{(temp.path() / "RemoteEdits").string()};
    LocalFileService local;
    const auto error = test::caught<RemoteEditWorkspace::StartError>(
        [&] { workspace.start(Uuid::random(), "/" + name, *session, local, {}); });
    // Comes before the checks, because a failed ASSERT_TRUE returns at once and would leave the
    // file on the server.
    fs::remove(fs::path(root) / name);

    // Stops here when nothing was caught, since the next check dereferences the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, RemoteEditWorkspace::StartError::Kind::cannotReplace);
    EXPECT_FALSE(fs::exists(workspace.root));
}

} // namespace
} // namespace corvane
