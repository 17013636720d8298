// The pane over real file services: folders on this computer, and a folder of the test sshd reached through
// the SFTP service, with the remembered server folder written at every move.

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"

#include "Corvane/Connections/RemotePaths.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneHistory.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

using test::finishes;

// Drives a PaneModel through real listings, local folders through LocalFileService and a server
// folder through an SFTP session, and checks names, cursor, history and error category after each
// move. A move is waited for with finishes, so the checks after it read a settled pane. The server
// fixture keeps its UserDefaults in a folder of its own, and the same defaults are read back
// through RemotePaths to see which folder was remembered. Names are compared in displayed order,
// so the sorting is tested along with the content.
std::vector<std::string> visibleNames(const PaneModel &pane)
{
    return pane.entries().visibleEntries().names;
}

class LocalPaneTest : public test::PaneTest {};

TEST_F(LocalPaneTest, AnEmptyFolderIsEmptyAndGoingUpFocusesTheFolderLeft)
{
    test::TempFolder temp;
    std::filesystem::create_directories(temp / "outer" / "inner");
    // Sorts ahead of inner, so a cursor found on inner after going up cannot just be resting on
    // the first row.
    std::filesystem::create_directory(temp / "outer" / "a-first");
    std::ofstream(temp / "outer" / "notes.txt") << "x";
    const std::string outer = (temp / "outer").string();

    PaneModel pane("Local", std::make_shared<LocalFileService>(), outer + "/inner", *defaults);
    ASSERT_TRUE(finishes(pane.navigation().reload(false)));
    EXPECT_EQ(pane.entries().content().kind, PaneContent::Kind::empty);
    EXPECT_FALSE(pane.selection().cursor().name.has_value());

    ASSERT_TRUE(finishes(pane.navigation().goToEnclosingFolder()));
    EXPECT_EQ(pane.location(), outer);
    EXPECT_EQ(pane.localLocation(), outer);
    EXPECT_EQ(visibleNames(pane), (std::vector<std::string>{"a-first", "inner", "notes.txt"}));
    EXPECT_EQ(pane.selection().cursor().name, "inner");
    // Going up counts as a move and records the folder left; the first reload recorded nothing.
    EXPECT_EQ(pane.history().earlier(), std::vector<std::string>{outer + "/inner"});

    // A folder that is not there: shown as a failure, and the way back stays open.
    ASSERT_TRUE(finishes(pane.navigation().navigate(outer + "/gone")));
    EXPECT_EQ(pane.entries().content().kind, PaneContent::Kind::failed);
    EXPECT_EQ(pane.entries().content().category, TransferErrorCategory::notFound);
    // Back leads to outer, so the failed move had put the folder it left into the history like any
    // other.
    ASSERT_TRUE(finishes(pane.navigation().goBack()));
    EXPECT_EQ(pane.location(), outer);
    EXPECT_FALSE(pane.folderWatch().remoteFreeBytes().has_value())
        << "a pane on this computer shows no server free space";
}

class ServerPaneTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        defaults = std::make_unique<UserDefaults>();
    }

    // Order matters: configFolder must exist before configHome puts its path into XDG_CONFIG_HOME,
    // and defaults is created only in SetUp, after both.
    test::TestApplication application;
    test::TempFolder configFolder;
    test::EnvironmentOverride configHome{"XDG_CONFIG_HOME", configFolder.path().string()};
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(ServerPaneTest, ListsAServerFolderAndRemembersEveryMove)
{
    folder->makeFolder("www");
    folder->makeFile("www/index.html", "<p>hello</p>");
    folder->makeFile("notes.txt", "x");
    // The random id is the key of the remembered folder, so the lookup starts out empty for this
    // profile.
    const ConnectionProfile profile =
        ConnectionProfile({.id = Uuid::random(),
                           .name = "Test server",
                           .endpoint = Endpoint{server.host, server.port, TransferProtocol::sftp},
                           .username = server.user,
                           .authMethod = AuthMethod::privateKey,
                           .privateKeyPath = server.key,
                           .remotePath = "",
                           .environment = ServerEnvironment::development});
    test::TempFolder home;
    PaneModel pane("Local", std::make_shared<LocalFileService>(), home.path().string(), *defaults);

    ASSERT_TRUE(finishes(pane.navigation().attachService(session, folder->path(), profile)));
    // Folders come first: www stands before notes.txt although n sorts before w.
    EXPECT_EQ(visibleNames(pane), (std::vector<std::string>{"www", "notes.txt"}));
    EXPECT_TRUE(pane.isRemote());
    EXPECT_FALSE(RemotePaths::lastRemotePath(*defaults, profile.id()).has_value())
        << "attaching remembers nothing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.folderWatch().remoteFreeBytes().has_value(); }, 5000))
        << "the server reports its free space";

    ASSERT_TRUE(finishes(pane.navigation().open(pane.entries().visibleEntries().entries.front())));
    EXPECT_EQ(visibleNames(pane), std::vector<std::string>{"index.html"});
    EXPECT_EQ(RemotePaths::lastRemotePath(*defaults, profile.id()), *folder / "www");

    ASSERT_TRUE(finishes(pane.navigation().goToEnclosingFolder()));
    EXPECT_EQ(pane.selection().cursor().name, "www");
    EXPECT_EQ(RemotePaths::lastRemotePath(*defaults, profile.id()), folder->path());

    ASSERT_TRUE(finishes(pane.navigation().navigate(*folder / "missing")));
    EXPECT_EQ(pane.entries().content().kind, PaneContent::Kind::failed);
    EXPECT_EQ(pane.entries().content().category, TransferErrorCategory::notFound);
    // The folder last asked for is remembered, even though listing it failed.
    EXPECT_EQ(RemotePaths::lastRemotePath(*defaults, profile.id()), *folder / "missing");
    // Moves on the server leave the pane's local folder where it was before attaching.
    EXPECT_EQ(pane.localLocation(), home.path().string());
}

} // namespace
} // namespace corvane
