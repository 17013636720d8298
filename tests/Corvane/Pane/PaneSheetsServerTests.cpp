// A pane on the test sshd (scripts/test-servers.sh) asks before it deletes and, once confirmed, removes a
// folder for good: a server has no Trash. The SFTP back-end does not empty a folder first, so a folder with
// something inside stays and the pane's alert says why. sshd runs on this machine, so the test looks at the
// disk itself.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Panes/PaneAlerts.h"
#include "Corvane/Panes/PaneView.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace corvane {
namespace {

TEST(PaneSheetsServerTest, AFolderOnTheServerIsDeletedForGoodOnceConfirmed)
{
    CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_SSH_HOST");
    CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_SSH_PORT");
    CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_SSH_USER");
    CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ED25519");
    CORVANE_REQUIRE_SERVER_VAR(scratch, "CORVANE_TEST_SSH_SCRATCH");
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    test::ScratchFolder folder(scratch);
    folder.makeFolder("gone");
    folder.makeFolder("full");
    folder.makeFile("full/inside.txt", "bytes");
    folder.makeFile("kept.txt", "bytes");

    auto service = test::openSftpSession(test::SftpServer{host, std::stoll(port), user, key, scratch, {}},
                                         std::stoll(port));
    PaneModel pane("Server", service, folder.path(), model.settings());
    pane.setIsRemote(true);
    const QFuture<void> loaded = pane.navigation().reload(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, 10'000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane.entries().content().kind == PaneContent::Kind::entries; }, 10'000));
    pane.selection().focusEntry("gone");

    PaneView view(pane, true, paneViewModels(model));
    // Nothing on a server is asked of this computer's Trash.
    view.sheets().setTrashLookup([](const std::string &) -> std::optional<std::string> {
        ADD_FAILURE() << "looked for a Trash";
        return std::nullopt;
    });
    view.show();
    pane.request(PaneModel::Request::remove);
    QMessageBox *box = view.sheets().deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete gone?");
    EXPECT_NE(static_cast<QAbstractButton *>(box->defaultButton()), PaneAlerts::deleteButton(*box));
    PaneAlerts::deleteButton(*box)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(folder / "gone"); }, 10'000))
        << view.sheets().operationFailure().value_or(QString()).toStdString();
    EXPECT_TRUE(std::filesystem::exists(folder / "kept.txt"));
    // The pane lists the folder again without it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto names = pane.entries().listedNames();
            return names && std::ranges::find(*names, "gone") == names->end();
        },
        10'000));
    EXPECT_EQ(view.sheets().operationFailure(), std::nullopt);

    pane.selection().focusEntry("full");
    pane.request(PaneModel::Request::remove);
    ASSERT_NE(view.sheets().deleteConfirmation(), nullptr);
    PaneAlerts::deleteButton(*view.sheets().deleteConfirmation())->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sheets().operationFailure().has_value(); }, 10'000));
    EXPECT_TRUE(view.sheets().operationFailure()->startsWith("Could not delete 1 item: full: "));
    EXPECT_TRUE(std::filesystem::exists(folder / "full/inside.txt"));
}

} // namespace
} // namespace corvane
