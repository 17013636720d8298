// The sidebar's live state against the test sshd: a double-click connects the server into the right-hand
// side while its row turns a spinner, the row then says it is connected and offers its disconnect button,
// which brings the side back to this computer; "Connect" in its menu opens it again. Enter on the row opens
// it as the double-click does, and then hands the keyboard on to the pane.

#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Sidebar/SidebarRowDelegate.h"
#include "tests/Corvane/Connections/ConnectionTestSupport.h"
#include "tests/Corvane/Sidebar/SidebarTestSupport.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <QSignalSpy>
#include <QTreeView>

namespace corvane {
namespace {

class SidebarServerTest : public test::SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sidebar = std::make_unique<test::SidebarFixture>();
        bot = std::make_unique<test::AnsweringBot>(sidebar->model->interactions());
        bot->answers = false;
        ConnectionProfile made = test::serverProfile(
            "Test server", Endpoint{server.host, server.port, TransferProtocol::sftp}, server.user);
        made.authMethod = AuthMethod::privateKey;
        made.privateKeyPath = server.key;
        made.remotePath = folder->path();
        sidebar->store.saveProfile(made);
        sidebar->reload();
        profile = made;
    }

    QModelIndex row() const
    {
        const SidebarItems &items = sidebar->view->items();
        return items.index(0, 0, items.index(0, 0));
    }
    QRect rowRect() const { return sidebar->view->list()->visualRect(row()); }
    QRect buttonRect() const
    {
        return SidebarRowDelegate::buttonRect(sidebar->view->items(), row(), rowRect());
    }
    PaneModel &right() const { return sidebar->model->sides().right().currentTab(); }
    bool rightShowsServer() const { return right().profile() && right().profile()->id() == profile->id(); }

    std::unique_ptr<test::SidebarFixture> sidebar;
    std::unique_ptr<test::AnsweringBot> bot;
    std::optional<ConnectionProfile> profile;
};

TEST_F(SidebarServerTest, ARowFollowsItsConnectionFromConnectingToDisconnected)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    SidebarView &view = sidebar->shownView();
    InteractionCenter &center = sidebar->model->interactions();
    EXPECT_EQ(row().data(Qt::AccessibleTextRole).toString(), "Test server, SFTP, development");
    EXPECT_TRUE(buttonRect().isEmpty());

    // The host key question holds the connection open while the row is looked at.
    QTest::mouseDClick(view.list()->viewport(), Qt::LeftButton, {}, rowRect().center());
    ASSERT_TRUE(test::SidebarFixture::eventually([&] { return center.pending().has_value(); }));
    EXPECT_TRUE(view.items().isConnecting(*profile));
    EXPECT_FALSE(view.items().isConnected(*profile));
    EXPECT_TRUE(buttonRect().isEmpty()) << "a spinner, no button";
    EXPECT_EQ(row().data(Qt::AccessibleTextRole).toString(), "Test server, SFTP, development");

    center.answer(answer::AcceptHostKeyOnce{}, center.token());
    ASSERT_TRUE(test::SidebarFixture::eventually([&] { return rightShowsServer(); }));
    EXPECT_FALSE(view.items().isConnecting(*profile));
    EXPECT_TRUE(view.items().isConnected(*profile));
    EXPECT_EQ(row().data(Qt::AccessibleTextRole).toString(), "Test server, SFTP, development, connected");
    EXPECT_EQ(row().data(Qt::AccessibleDescriptionRole).toString(), "Disconnect from Test server");
    EXPECT_TRUE(sidebar->model->sides().focusedPaneIsLeft());
    EXPECT_EQ(right().location(), folder->path());

    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, buttonRect().center());
    ASSERT_TRUE(test::SidebarFixture::eventually([&] { return !right().profile(); }));
    EXPECT_FALSE(view.items().isConnected(*profile));
    EXPECT_TRUE(buttonRect().isEmpty());
    EXPECT_EQ(row().data(Qt::AccessibleTextRole).toString(), "Test server, SFTP, development");

    bot->rule = [](const InteractionRequest &) -> InteractionAnswer { return answer::AcceptHostKeyOnce{}; };
    bot->answers = true;
    std::unique_ptr<QMenu> menu(view.makeServerMenu(*profile, false, nullptr));
    test::menuAction(*menu, {"Connect"})->trigger();
    ASSERT_TRUE(test::SidebarFixture::eventually([&] { return rightShowsServer(); }));
    menu.reset(view.makeServerMenu(*profile, view.items().isConnected(*profile), nullptr));
    test::menuAction(*menu, {"Disconnect"})->trigger();
    ASSERT_TRUE(test::SidebarFixture::eventually([&] { return !right().profile(); }));
}

TEST_F(SidebarServerTest, EnterOnAServerOpensItAsADoubleClickDoes)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    SidebarView &view = sidebar->shownView();
    InteractionCenter &center = sidebar->model->interactions();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.list()->setFocus(Qt::TabFocusReason);
    view.list()->setCurrentIndex(row());
    QSignalSpy left(&view, &SidebarView::keyboardLeft);
    QTest::keyClick(view.list(), Qt::Key_Return);
    ASSERT_TRUE(test::SidebarFixture::eventually([&] { return center.pending().has_value(); }));
    EXPECT_TRUE(view.items().isConnecting(*profile));
    center.answer(answer::AcceptHostKeyOnce{}, center.token());
    EXPECT_TRUE(test::SidebarFixture::eventually([&] { return rightShowsServer(); }));
    // The keyboard goes where opening the server puts the focus, to the left pane (the main window's part).
    EXPECT_TRUE(test::SidebarFixture::eventually([&] { return left.count() == 1; }));
}

} // namespace
} // namespace corvane
