// The function-key bar over the two sides of a private home and a command registry: which buttons the
// focused pane and the registry enable, and which command each button performs.

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/MainWindow/FunctionKeyBar.h"
#include "Corvane/Pane/FocusedPaneCommands.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Shared/AppMessages.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/TransferOperation.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/TwoSides.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

using test::AppHome;
using Key = FunctionKeyBar::Key;

constexpr std::array allKeys{Key::view,      Key::edit,   Key::copy, Key::move,
                             Key::newFolder, Key::remove, Key::quit};

// The left side on a folder of three files, focused; the right side on the home folder.
class FunctionKeyBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            test::writeFile(home.home() / "work" / name, name);
        panes = std::make_unique<test::TwoSides>(home.home());
        const QFuture<void> listed = pane().navigation().navigate((home.home() / "work").string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
        panes->sides.setFocusedPaneIsLeft(true);
        paneCommands = std::make_unique<FocusedPaneCommands>(panes->sides);
        paneCommands->registerCommands(commands);
    }

    PaneModel &pane() const { return panes->sides.left().currentTab(); }

    // The bar with every command registered: New Folder and Delete by the focused pane's own commands, the
    // others recording what they were asked (Edit stores its answer as the operation failure, as its owner
    // does).
    std::unique_ptr<FunctionKeyBar> bar()
    {
        commands.add(AppCommand::view, "test", [this] { called.push_back("view"); });
        commands.add(AppCommand::edit, "test", [this] {
            called.push_back("edit");
            messages.setMessage(AppMessage::operationFailure, editAnswer);
        });
        commands.add(AppCommand::copy, "test", [this] { transfers.push_back(TransferOperation::copy); });
        commands.add(AppCommand::move, "test", [this] { transfers.push_back(TransferOperation::move); });
        commands.add(AppCommand::quit, "test", [this] { called.push_back("quit"); });
        return std::make_unique<FunctionKeyBar>(panes->sides, commands);
    }

    // The enabled buttons, as "VECMNDQ" with "-" for each disabled one.
    static std::string enabled(const FunctionKeyBar &bar)
    {
        std::string shown;
        for (std::size_t index = 0; index < allKeys.size(); ++index)
            shown += bar.button(allKeys[index])->isEnabled() ? "VECMNDQ"[index] : '-';
        return shown;
    }

    AppHome home;
    test::TestApplication application;
    std::unique_ptr<test::TwoSides> panes;
    CommandRegistry commands;
    std::unique_ptr<FocusedPaneCommands> paneCommands;
    AppMessages messages;
    std::vector<std::string> called;
    std::vector<TransferOperation> transfers;
    std::optional<QString> editAnswer;
};

TEST_F(FunctionKeyBarTest, ButtonsFollowTheTargetsOfTheFocusedPane)
{
    const auto keys = bar();
    pane().selection().focusEntry("a.txt");
    EXPECT_EQ(enabled(*keys), "VECMNDQ");

    pane().marks().replaceMarks(NameSet{"a.txt", "b.txt", "c.txt"});
    pane().selection().focusEntry("b.txt");
    EXPECT_EQ(enabled(*keys), "--CMNDQ");

    // The parent row targets nothing, marks or not.
    pane().selection().selectParentRow();
    EXPECT_EQ(enabled(*keys), "----N-Q");

    // A saved server's file is edited through a fetched copy; a server pane without a saved profile has none.
    pane().marks().replaceMarks({});
    pane().selection().focusEntry("c.txt");
    pane().setIsRemote(true);
    EXPECT_EQ(enabled(*keys), "V-CMNDQ");
    pane().setProfile(ConnectionProfile({.id = Uuid::random(),
                                         .name = "Build host",
                                         .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                                         .username = "ana",
                                         .remotePath = ""}));
    EXPECT_EQ(enabled(*keys), "VECMNDQ");

    // The other side, with its own cursor, takes over when it gets the focus.
    panes->sides.right().currentTab().selection().selectParentRow();
    panes->sides.setFocusedPaneIsLeft(false);
    EXPECT_EQ(enabled(*keys), "----N-Q");
}

// Only New Folder and Delete have an owner here.
TEST_F(FunctionKeyBarTest, WithoutItsActionAButtonStaysOff)
{
    FunctionKeyBar keys(panes->sides, commands);
    pane().selection().focusEntry("a.txt");
    EXPECT_EQ(enabled(keys), "----ND-");
}

// The registry's enabled state is read whenever the focused pane changes.
TEST_F(FunctionKeyBarTest, AButtonIsOffWhileTheRegistrySaysItsCommandIs)
{
    bool copyAllowed = false;
    commands.add(
        AppCommand::copy, "test", [] {}, [&copyAllowed] { return copyAllowed; });
    FunctionKeyBar keys(panes->sides, commands);
    pane().selection().focusEntry("a.txt");
    EXPECT_EQ(enabled(keys), "----ND-");
    copyAllowed = true;
    pane().selection().focusEntry("b.txt");
    EXPECT_EQ(enabled(keys), "--C-ND-");
}

TEST_F(FunctionKeyBarTest, EachButtonDoesItsOperation)
{
    test::RequestRecorder requests(pane());
    const auto keys = bar();
    pane().selection().focusEntry("b.txt");
    const std::int64_t folders = requests.count(PaneModel::Request::newFolder);
    const std::int64_t deletions = requests.count(PaneModel::Request::remove);

    keys->button(Key::copy)->click();
    keys->button(Key::move)->click();
    EXPECT_EQ(transfers, (std::vector<TransferOperation>{TransferOperation::copy, TransferOperation::move}));

    keys->button(Key::newFolder)->click();
    keys->button(Key::newFolder)->click();
    EXPECT_EQ(requests.count(PaneModel::Request::newFolder), folders + 2);
    keys->button(Key::remove)->click();
    EXPECT_EQ(requests.count(PaneModel::Request::remove), deletions + 1);

    editAnswer = QStringLiteral("b.txt cannot be edited here.");
    keys->button(Key::edit)->click();
    EXPECT_EQ(messages.operationFailure(), editAnswer);
    editAnswer.reset();
    keys->button(Key::edit)->click();
    EXPECT_EQ(messages.operationFailure(), std::nullopt);

    keys->button(Key::view)->click();
    keys->button(Key::quit)->click();
    EXPECT_EQ(called, (std::vector<std::string>{"edit", "edit", "view", "quit"}));
}

TEST_F(FunctionKeyBarTest, CaptionsAreFixedAndNamedForAccessibility)
{
    const auto keys = bar();
    QStringList names;
    for (Key key : allKeys)
        names.push_back(keys->button(key)->accessibleName());
    EXPECT_EQ(names, QStringList({"View, F3", "Edit, F4", "Copy, F5", "Move, F6", "New Folder, F7",
                                  "Delete, F8", "Quit, Alt+F4"}));
    for (Key key : allKeys)
        EXPECT_TRUE(keys->button(key)->toolTip().isEmpty());
}

TEST_F(FunctionKeyBarTest, ADisabledButtonIgnoresClicks)
{
    test::RequestRecorder requests(pane());
    const auto keys = bar();
    pane().selection().selectParentRow();
    keys->show();
    const std::int64_t folders = requests.count(PaneModel::Request::newFolder);
    QTest::mouseClick(keys->button(Key::copy), Qt::LeftButton);
    EXPECT_TRUE(transfers.empty());
    QTest::mouseClick(keys->button(Key::newFolder), Qt::LeftButton);
    EXPECT_EQ(requests.count(PaneModel::Request::newFolder), folders + 1);
}

} // namespace
} // namespace corvane
