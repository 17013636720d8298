// The main window's title and toolbar over a real application model: the user's buttons and what pressing
// them does, the update button and the title following the updater, and the copy button following the focus,
// the other pane and the focused pane's targets.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainToolbar.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/Toolbar/ToolbarButtons.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Updates/UpdateFeedFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QToolButton>

namespace corvane {
namespace {

using test::AppHome;
using test::await;

// One title to compose. The braces of `title` hold the version, the version of a known update and
// the badge text, in that order. `name` becomes the suffix of the test's name, so it has to be
// unique among the rows and made of letters and digits.
struct TitleRow {
    const char *name;
    MainWindowTitle title;
    const char *expected;
};

class MainWindowTitleTest : public testing::TestWithParam<TitleRow> {};

TEST_P(MainWindowTitleTest, Reads)
{
    // The expected text is a narrow literal containing dashes beyond ASCII, so it is decoded as
    // UTF-8 before the comparison.
    EXPECT_EQ(GetParam().title.text(), QString::fromUtf8(GetParam().expected));
}

// A part that is missing takes its dash with it: without an update and a badge the title is just
// "Corvane 0.1.0", with update 1.3 one dash is added, and with the badge "42%" a second one
// follows at the end.
INSTANTIATE_TEST_SUITE_P(
    Titles, MainWindowTitleTest,
    testing::Values(TitleRow{"VersionOnly", {"0.1.0", std::nullopt, {}}, "Corvane 0.1.0"},
                    TitleRow{"NoVersion", {"?", std::nullopt, {}}, "Corvane ?"},
                    TitleRow{
                        "UpdateKnown", {"0.1.0", "1.3", {}}, "Corvane 0.1.0 \u2014 Update available (1.3)"},
                    TitleRow{"BadgeLast",
                             {"0.1.0", "1.3", QStringLiteral("42%")},
                             "Corvane 0.1.0 \u2014 Update available (1.3) \u2014 42%"}),
    [](const auto &info) { return std::string(info.param.name); });

// The left side on a folder of two files, focused; the right side on the home folder.
class MainToolbarTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a.txt", "b.txt"})
            test::writeFile(home.home() / "work" / name, name);
        // Built here rather than with the other members, so that the files in "work" exist before
        // the model does and before the left side lists them.
        model = std::make_unique<AppModel>();
        // Both moves are awaited, because the tests compare locations and focus "a.txt" straight
        // away, which needs the listing in place.
        await(left().navigation().navigate((home.home() / "work").string()));
        await(right().navigation().navigate(home.home().string()));
        model->sides().setFocusedPaneIsLeft(true);
    }

    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }
    ToolbarModel &bar() const { return model->toolbar(); }
    UpdaterModel &updater() const { return model->updater(); }

    // The widget the toolbar made for `action`. The result is null when the action has no widget
    // there or the widget is no tool button, and the callers use it without checking.
    static QToolButton *buttonOf(MainToolbar &toolbar, QAction *action)
    {
        return qobject_cast<QToolButton *>(toolbar.widgetForAction(action));
    }

    // Members are destroyed in reverse order: the model goes first, then the application it ran
    // under, and the home folder with its files last.
    AppHome home;
    test::TestApplication application;
    std::unique_ptr<AppModel> model;
};

TEST_F(MainToolbarTest, ShowsTheBarsButtonsFirstOnlyWhileTheBarIsShown)
{
    MainWindow window(mainWindowModels(*model));
    MainToolbar &toolbar = *window.toolbar();
    // These actions are used only until the bar first changes. After each change below the list is
    // fetched anew from the toolbar.
    const std::vector<QAction *> &buttons = toolbar.buttons()->actions();
    // A new home starts with seven buttons. The check is fatal because the lines below index into
    // the list.
    ASSERT_EQ(buttons.size(), 7u);
    EXPECT_EQ(toolbar.actions().front(), buttons.front());
    EXPECT_EQ(buttons[0]->text(), "Copy to the other pane");
    EXPECT_EQ(buttonOf(toolbar, buttons[3])->accessibleName(), "Delete");
    EXPECT_EQ(toolbar.widgetForAction(toolbar.actions().back()), toolbar.copyButton())
        << "the copy button is last";

    bar().setVisible(false);
    EXPECT_TRUE(toolbar.buttons()->actions().empty());
    bar().setVisible(true);
    EXPECT_EQ(toolbar.buttons()->actions().size(), 7u);
    bar().setItems({});
    EXPECT_TRUE(toolbar.buttons()->actions().empty()) << "an empty bar shows nothing even while visible";
    EXPECT_EQ(toolbar.widgetForAction(toolbar.actions().back()), toolbar.copyButton())
        << "the copy button stays";
}

TEST_F(MainToolbarTest, ButtonTextsAreShownAsTheyStand)
{
    // One title takes three forms here: the button's text doubles "&", the tooltip is rich text
    // with the markup characters escaped, and the accessible name keeps the title unchanged.
    MainWindow window(mainWindowModels(*model));
    const char *shared = "<b>Logs</b> & more";
    bar().setItems({ToolbarItem{Uuid::random(), ToolbarItem::Jump{"/var/log"}, "../../etc/icon", shared}});
    QAction *button = window.toolbar()->buttons()->actions().at(0);
    EXPECT_EQ(button->text(), "<b>Logs</b> && more") << "no \"&\" makes a keyboard shortcut";
    EXPECT_EQ(button->toolTip(), "<qt>&lt;b&gt;Logs&lt;/b&gt; &amp; more</qt>")
        << "markup is shown, not drawn";
    EXPECT_EQ(buttonOf(*window.toolbar(), button)->accessibleName(), shared);
    EXPECT_FALSE(button->icon().isNull()) << "a name that is no icon draws the generic symbol";
}

TEST_F(MainToolbarTest, CommandButtonRunsThroughTheDispatcherAndJumpMovesTheFocusedPane)
{
    std::filesystem::create_directories(home.home() / "elsewhere");
    MainWindow window(mainWindowModels(*model));
    bar().setItems(
        {ToolbarItem{Uuid::random(), ToolbarItem::Command{AppCommand::switchPane}, "x", "Switch"},
         ToolbarItem{Uuid::random(), ToolbarItem::Jump{(home.home() / "elsewhere").string()}, "x", "Go"}});
    // A copy of the list, holding just the two items set above, since setting items replaces the
    // seven default ones.
    const std::vector<QAction *> buttons = window.toolbar()->buttons()->actions();
    ASSERT_EQ(buttons.size(), 2u);

    // The order matters: the first button moves the focus to the right side, so the jump that
    // follows has to change the right pane and leave the left one in "work".
    buttons[0]->trigger();
    EXPECT_FALSE(model->sides().focusedPaneIsLeft());
    buttons[1]->trigger();
    // Triggering the action only starts the navigation, so the right pane's location is polled for
    // up to ten seconds. Only then does it mean something that the left side has not moved.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return right().location() == (home.home() / "elsewhere").string(); }, 10000));
    EXPECT_EQ(left().location(), (home.home() / "work").string());
}

TEST_F(MainToolbarTest, CopyButtonNamesTheOtherPaneAndFollowsFocusAndTargets)
{
    MainWindow window(mainWindowModels(*model));
    QToolButton *copy = window.toolbar()->copyButton();
    // The left side has the focus, so the target is the right side's folder, and the button shows
    // its last path component while the tooltip gives the full path.
    const QString homeName = QString::fromStdString(home.home().filename().string());
    left().selection().focusEntry("a.txt");
    EXPECT_EQ(copy->text(), "Copy to " + homeName);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(copy->toolTip(), "<qt>Copy the selection into " + homeName + ", at " +
                                   QString::fromStdString(home.home().string()) +
                                   ". The source is never removed.</qt>");

    // Now the left side is the other pane, so the caption changes to the name of its folder,
    // "work".
    model->sides().setFocusedPaneIsLeft(false);
    EXPECT_EQ(copy->text(), "Copy to work");
    right().selection().selectParentRow();
    EXPECT_FALSE(copy->isEnabled()) << "the parent row is no target";

    model->sides().setFocusedPaneIsLeft(true);
    left().selection().selectParentRow();
    EXPECT_FALSE(copy->isEnabled());
    left().marks().replaceMarks(NameSet{"b.txt"});
    EXPECT_TRUE(copy->isEnabled()) << "a mark is a target wherever the cursor is";

    // The click leaves a pending copy in the transfers controller. That it exists is checked
    // fatally, because the next line dereferences it.
    copy->click();
    ASSERT_TRUE(model->transfers().pendingTransfer());
    EXPECT_EQ(model->transfers().pendingTransfer()->operation, TransferOperation::copy);
}

struct NameRow {
    const char *name;
    std::string location;
    bool remote;
    std::optional<std::string> remoteTitle;
    const char *expected;
};

// Takes the home and the model's settings from the toolbar fixture. That fixture is already a test
// class, so only the parameter interface is added; TestWithParam would bring in a second test
// base.
class OtherPaneNameTest : public MainToolbarTest, public testing::WithParamInterface<NameRow> {};

TEST_P(OtherPaneNameTest, Names)
{
    // A pane of its own, outside the model's two sides, so each row sets location, remoteness and
    // title without a server or a listing.
    PaneModel pane("Local", nullptr, GetParam().location, model->settings());
    pane.setIsRemote(GetParam().remote);
    pane.setRemoteTitle(GetParam().remoteTitle);
    EXPECT_EQ(MainToolbar::otherPaneName(pane), QString::fromUtf8(GetParam().expected));
}

// A local pane goes by the last component of its path, and "/", which has none, by the whole path.
// A server pane never uses its path: it shows its title or, without one, the name "Local" given to
// the pane above.
INSTANTIATE_TEST_SUITE_P(
    Panes, OtherPaneNameTest,
    testing::Values(NameRow{"LocalFolder", "/srv/www", false, std::nullopt, "www"},
                    NameRow{"LocalRoot", "/", false, std::nullopt, "/"},
                    NameRow{"ServerWithTitle", "/srv/www", true, "Web server", "Web server"},
                    NameRow{"ServerWithoutTitle", "/srv/www", true, std::nullopt, "Local"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainToolbarTest, TitleAndUpdateButtonFollowTheUpdateFound)
{
    MainWindow window(mainWindowModels(*model));
    // Read from the updater instead of written out, so the test holds for whatever version is
    // built.
    const QString version = QString::fromStdString(UpdaterModel::currentVersion());
    EXPECT_EQ(window.windowTitle(), "Corvane " + version);
    EXPECT_FALSE(window.toolbar()->showsUpdateButton());

    // The result is reported to the updater directly, with no check having run. That is enough to
    // change the title and bring up the button, but the button's enabled state depends on whether
    // a check could start.
    updater().updateFound(test::foundUpdate("9.1", 91));
    EXPECT_EQ(window.windowTitle(), "Corvane " + version + " \u2014 Update available (9.1)");
    ASSERT_TRUE(window.toolbar()->showsUpdateButton());
    QToolButton *update = window.toolbar()->updateButton();
    EXPECT_EQ(update->text(), "Update to 9.1");
    EXPECT_EQ(update->toolTip(), "<qt>Download and install Corvane 9.1</qt>");
    EXPECT_FALSE(update->isEnabled()) << "no check can start without a feed";

    // Withdrawing the update has to undo both effects: the title loses its suffix and the button
    // goes away.
    updater().noUpdateFound();
    EXPECT_EQ(window.windowTitle(), "Corvane " + version);
    EXPECT_FALSE(window.toolbar()->showsUpdateButton());
}

TEST_F(MainToolbarTest, UpdateButtonIsEnabledWhileACheckCanStart)
{
    // A feed with an empty list, published as a local file under the test's own root, lets a check
    // start without a network.
    test::FeedSigner signer{home.root()};
    signer.publish(home.root() / "feed.json", "[]");
    // The settings are written before the updater below is constructed from them, so it has the
    // feed from the start.
    model->settings().setBool("updates.checksAutomatically", false);
    model->settings().setText("updates.feedURL", test::fileURL(home.root() / "feed.json"));
    UpdateEngineSetup setup;
    setup.key = signer.publicKey();
    setup.downloadFolder = home.root() / "updates";
    setup.programFolder = home.root() / "program";
    std::filesystem::create_directories(setup.programFolder);
    // A second updater with its own key and folders, because the model's has no feed. It is
    // declared before the toolbar, which is therefore destroyed first.
    UpdaterModel checking(model->settings(), setup);
    ASSERT_TRUE(checking.canCheck());
    // The toolbar is built without a window, so that `checking` can take the place of the model's
    // updater; the bar, commands and sides are still the model's.
    MainToolbar toolbar({model->toolbar(), model->commands(), model->sides(), checking});
    checking.updateFound(test::foundUpdate("9.2", 92));
    EXPECT_TRUE(toolbar.updateButton()->isEnabled());
}

} // namespace
} // namespace corvane
