// The function-key bar over the two sides of a private home: which buttons the focused pane enables, and
// what each button does.

#include "Corvane/App/AppMessages.h"
#include "Corvane/MainWindow/FunctionKeyBar.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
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
        const QFuture<void> listed = pane().navigate((home.home() / "work").string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
        panes->sides.setFocusedPaneIsLeft(true);
    }

    PaneModel &pane() const { return panes->sides.left().currentTab(); }

    // The bar with every action given, recording what they were asked.
    std::unique_ptr<FunctionKeyBar> bar()
    {
        return std::make_unique<FunctionKeyBar>(
            panes->sides, messages,
            FunctionKeyBar::Actions{
                .view = [this] { called.push_back("view"); },
                .edit =
                    [this] {
                        called.push_back("edit");
                        return editAnswer;
                    },
                .transfer = [this](TransferOperation operation) { transfers.push_back(operation); },
                .quit = [this] { called.push_back("quit"); }});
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
    AppMessages messages;
    std::vector<std::string> called;
    std::vector<TransferOperation> transfers;
    std::optional<QString> editAnswer;
};

TEST_F(FunctionKeyBarTest, ButtonsFollowTheTargetsOfTheFocusedPane)
{
    const auto keys = bar();
    pane().focusEntry("a.txt");
    EXPECT_EQ(enabled(*keys), "VECMNDQ");

    pane().replaceMarks(NameSet{"a.txt", "b.txt", "c.txt"});
    pane().focusEntry("b.txt");
    EXPECT_EQ(enabled(*keys), "--CMNDQ");

    // The parent row targets nothing, marks or not.
    pane().selectParentRow();
    EXPECT_EQ(enabled(*keys), "----N-Q");

    // A saved server's file is edited through a fetched copy; a server pane without a saved profile has none.
    pane().replaceMarks({});
    pane().focusEntry("c.txt");
    pane().setIsRemote(true);
    EXPECT_EQ(enabled(*keys), "V-CMNDQ");
    pane().setProfile(ConnectionProfile({.id = Uuid::random(),
                                         .name = "Build host",
                                         .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                                         .username = "ana",
                                         .remotePath = ""}));
    EXPECT_EQ(enabled(*keys), "VECMNDQ");

    // The other side, with its own cursor, takes over when it gets the focus.
    panes->sides.right().currentTab().selectParentRow();
    panes->sides.setFocusedPaneIsLeft(false);
    EXPECT_EQ(enabled(*keys), "----N-Q");
}

TEST_F(FunctionKeyBarTest, WithoutItsActionAButtonStaysOff)
{
    FunctionKeyBar keys(panes->sides, messages);
    pane().focusEntry("a.txt");
    EXPECT_EQ(enabled(keys), "----NDQ");
}

TEST_F(FunctionKeyBarTest, EachButtonDoesItsOperation)
{
    const auto keys = bar();
    pane().focusEntry("b.txt");
    const std::int64_t folders = pane().counter(PaneModel::Field::newFolderRequest);
    const std::int64_t deletions = pane().counter(PaneModel::Field::deleteRequest);

    keys->button(Key::copy)->click();
    keys->button(Key::move)->click();
    EXPECT_EQ(transfers, (std::vector<TransferOperation>{TransferOperation::copy, TransferOperation::move}));

    keys->button(Key::newFolder)->click();
    keys->button(Key::newFolder)->click();
    EXPECT_EQ(pane().counter(PaneModel::Field::newFolderRequest), folders + 2);
    keys->button(Key::remove)->click();
    EXPECT_EQ(pane().counter(PaneModel::Field::deleteRequest), deletions + 1);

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
    const auto keys = bar();
    pane().selectParentRow();
    keys->show();
    const std::int64_t folders = pane().counter(PaneModel::Field::newFolderRequest);
    QTest::mouseClick(keys->button(Key::copy), Qt::LeftButton);
    EXPECT_TRUE(transfers.empty());
    QTest::mouseClick(keys->button(Key::newFolder), Qt::LeftButton);
    EXPECT_EQ(pane().counter(PaneModel::Field::newFolderRequest), folders + 1);
}

} // namespace
} // namespace corvane
