/*
 * Drives a pane view with key presses, clicks and changes to its pane model, and checks the page,
 * banner, focus and requests that follow. One fixture holds a model in a temporary home and a
 * single view of the left side's current tab; a second one builds on it and opens the main window,
 * to test focus between the two sides. Listings finish later than the call that starts them, so
 * tests wait on a future or poll the view before checking. Keys go to whichever widget has the
 * keyboard focus, so a window must be active before a key is pressed.
 */
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/CommandLine/CommandLineView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/PaneBanners.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Preferences/Preferences.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Pane/PaneRequestRecorder.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

namespace corvane {
namespace {

using Page = PaneView::Page;

// Whether the pane's focus bar is drawn: its colour sits at the top edge of the view.
bool showsAccent(PaneView &view)
{
    // Grabs a strip two pixels high and reads the middle of its top row, x = 260 for a view 520
    // wide. The middle is taken from the picture's width, not the view's, because a grab on a
    // scaled screen has more pixels than the view has units.
    const QImage picture = view.grab(QRect(0, 0, view.width(), 2)).toImage();
    return picture.pixelColor(picture.width() / 2, 0) ==
           view.palette().color(QPalette::Active, QPalette::Highlight);
}

// One application model in a home of its own, and one pane view of its left side's current tab.
class PaneViewTest : public testing::Test {
protected:
    // Makes a folder "listed" with three files and an empty subfolder. With the folder sorted
    // ahead of the files, the rows are empty, alpha.txt, beta.txt, cherry.txt, an order the key
    // tests rely on.
    void SetUp() override
    {
        for (const char *name : {"alpha.txt", "beta.txt", "cherry.txt"})
            test::writeFile(home.home() / "listed" / name, "x");
        std::filesystem::create_directories(home.home() / "listed" / "empty");
    }

    // Waits for the window to be active, not just visible, because Qt gives keyboard focus to a
    // widget in the active window and press() needs one. Tests may call go() before or after this.
    void show(bool focused = true)
    {
        view = std::make_unique<PaneView>(pane, focused, paneViewModels(model));
        view->resize(520, 360);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // Returns once the navigation has ended, whether or not the folder could be listed: a missing
    // folder leaves the view on its failure page.
    void go(const std::filesystem::path &folder)
    {
        ASSERT_TRUE(test::finishes(pane.navigation().navigate(folder.string())));
    }

    // Types a key where the keyboard focus is, as a person would.
    static void press(Qt::Key key, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::sendKeyEvent(QTest::Press, target, key, text, modifiers);
        // The release goes to the widget that took the press, even when the press has moved the
        // focus elsewhere.
        QTest::sendKeyEvent(QTest::Release, target, key, text, modifiers);
    }

    // The home comes before the model, so the model starts inside it, and the view comes last, so
    // it is destroyed before the pane it shows.
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    // Bound once, to the tab that is current at the start; it does not follow a tab opened later.
    PaneModel &pane = model.sides().left().currentTab();
    std::unique_ptr<PaneView> view;
};

// One category with the title expected for it. `name` becomes part of the test's name, so it must
// be unique and made of letters, digits or underscores.
struct FailureRow {
    const char *name;
    TransferErrorCategory category;
    const char *title;
};

// Adds a FailureRow to the plain fixture, so each row runs with a fresh home, model and view.
class PaneViewFailureTest : public PaneViewTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(PaneViewFailureTest, ShowsTheCategorysTitleOverTheMessageAsPlainText)
{
    show();
    // Markup and a line break that must come through unchanged: as rich text the tags would vanish
    // and "550" would turn bold.
    const QString message = QStringLiteral("<b>550</b> from the server\nsecond line");
    pane.entries().setContent(
        PaneContent::failure(TransferError(GetParam().category, std::nullopt, message.toStdString())));
    EXPECT_EQ(view->page(), Page::failure);
    EXPECT_EQ(view->failureView()->title(), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(view->failureView()->message(), message);
    // Relies on the order of the labels in the failure view: index 0 is taken to be the title and
    // index 1 the message. Adding a label before them would make this look at the wrong one.
    EXPECT_EQ(view->failureView()->findChildren<QLabel *>().at(1)->textFormat(), Qt::PlainText);
}

// Ten rows, each run as a test of its own and named by the lambda at the end, for instance
// Categories/PaneViewFailureTest with the suffix "network".
INSTANTIATE_TEST_SUITE_P(
    Categories, PaneViewFailureTest,
    testing::Values(
        FailureRow{"network", TransferErrorCategory::network, "The connection dropped"},
        FailureRow{"authentication", TransferErrorCategory::authentication, "Sign-in was rejected"},
        FailureRow{"trust", TransferErrorCategory::trust, "The server's identity could not be trusted"},
        FailureRow{"permissionDenied", TransferErrorCategory::permissionDenied,
                   "You do not have permission to open this folder"},
        FailureRow{"notFound", TransferErrorCategory::notFound, "This folder no longer exists"},
        FailureRow{"quotaOrSpace", TransferErrorCategory::quotaOrSpace, "There is no space left"},
        FailureRow{"unsupportedOperation", TransferErrorCategory::unsupportedOperation,
                   "This server cannot list that"},
        FailureRow{"protocolFailure", TransferErrorCategory::protocolFailure,
                   "The server sent something unexpected"},
        FailureRow{"localFilesystem", TransferErrorCategory::localFilesystem, "The disk reported an error"},
        FailureRow{"cancelled", TransferErrorCategory::cancelled, "Cancelled"}),
    [](const testing::TestParamInfo<FailureRow> &info) { return info.param.name; });

TEST_F(PaneViewTest, ShowsWhatTheContentAsksFor)
{
    show();
    // No navigation has been started, so the view has no content to show yet.
    EXPECT_EQ(view->page(), Page::loading);
    go(home.home() / "listed" / "empty");
    EXPECT_EQ(view->page(), Page::empty);
    go(home.home() / "listed");
    EXPECT_EQ(view->page(), Page::listing);
    // isVisibleTo asks whether the widget would show along with the view, so the answer does not
    // depend on what the window system has done so far.
    EXPECT_TRUE(view->listing()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->banner()->isVisibleTo(view.get()));
    EXPECT_EQ(view->minimumWidth(), 320);
}

TEST_F(PaneViewTest, TheBannerCountsUnreadableNamesExceptInAFlatListing)
{
    const auto folder = home.home() / "mixed";
    // Three of these four names are not valid UTF-8; "plain.txt" is the one that gets listed.
    for (const std::string name : {"plain.txt", "caf\xe9.txt", "\xff\xfe.bin", "na\xefve"})
        test::writeFile(folder / name, "x");
    show();
    go(folder);
    ASSERT_EQ(pane.entries().unreadableNames(), 3);
    EXPECT_TRUE(view->banner()->isVisibleTo(view.get()));
    EXPECT_EQ(view->banner()->text(),
              QStringLiteral("3 names in this folder could not be read and are not shown."))
        << "a folder of this computer is no server";
    EXPECT_TRUE(
        view->banner()->toolTip().startsWith(QStringLiteral("The names are probably in a character set")));
    // A banner on its own, without a pane, to check the singular wording and both places; the pane
    // above could only give the wording for this computer.
    UnreadableNamesBanner one;
    one.setCount(1, UnreadableNamesBanner::Place::server);
    EXPECT_EQ(one.text(), QStringLiteral("1 name on this server could not be read and is not shown."));
    one.setCount(1, UnreadableNamesBanner::Place::thisComputer);
    EXPECT_EQ(one.text(), QStringLiteral("1 name in this folder could not be read and is not shown."));

    // Giving the pane a flat title hides the banner, and taking it away brings the banner back
    // without a new listing, so the count must have been kept.
    pane.flat().setTitle("Flat: mixed");
    EXPECT_FALSE(view->banner()->isVisibleTo(view.get()));
    pane.flat().setTitle(std::nullopt);
    EXPECT_TRUE(view->banner()->isVisibleTo(view.get()));
}

TEST_F(PaneViewTest, TryAgainListsAfreshAndShowsTheEntries)
{
    const auto folder = home.home() / "later";
    show();
    // The folder does not exist yet, so this navigation fails, which puts the button to be tested
    // on screen.
    go(folder);
    ASSERT_EQ(view->page(), Page::failure);
    EXPECT_EQ(view->failureView()->title(), QStringLiteral("This folder no longer exists"));

    // Writing the file also creates the folder.
    test::writeFile(folder / "arrived.txt", "x");
    view->failureView()->tryAgainButton()->click();
    // The click itself switches to the loading page. This has to be checked before the wait below
    // runs the event loop, which lets the new listing arrive.
    EXPECT_EQ(view->page(), Page::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->page() == Page::listing; }));
    EXPECT_EQ(pane.entries().listedNames(), std::vector<std::string>{"arrived.txt"});
}

TEST_F(PaneViewTest, ReportsRequestCounterChangesButNotTheValuesFoundAtTheStart)
{
    // Both requests are made before the view exists, so it must take their counters as a starting
    // point and not as news.
    pane.request(PaneModel::Request::newFolder);
    pane.viewState().setMaskRequest(PaneMaskRequest::select);
    show();
    QSignalSpy requests(view.get(), &PaneView::requestRaised);
    // Runs whatever the view has queued, so that a late report of the old requests would be
    // counted by the line below.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(requests.count(), 0);

    pane.request(PaneModel::Request::remove);
    pane.viewState().setMaskRequest(PaneMaskRequest::deselect);
    pane.display().setFilter("x"); // not a request
    // Two requests and a filter change give two signals. This is an ASSERT because the lines below
    // index both.
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(0).at(0).value<PaneModel::Request>(), PaneModel::Request::remove);
    // A request for a mask arrives as the one value `mask`; whether it selects or deselects stays
    // in the pane's view state.
    EXPECT_EQ(requests.at(1).at(0).value<PaneModel::Request>(), PaneModel::Request::mask);
}

TEST_F(PaneViewTest, TheListingsKeysMoveTheCursorAndSearchUnlessANameIsBeingEdited)
{
    go(home.home() / "listed");
    show();
    ASSERT_TRUE(view->listingFocused());
    // Gives the keys below a known row to start from.
    pane.selection().focusEntry("alpha.txt");

    press(Qt::Key_Down);
    EXPECT_EQ(pane.selection().cursor().name, "beta.txt");
    // A plain letter starts a search, which jumps to the first match and keeps the text until
    // Escape clears it.
    press(Qt::Key_C, QStringLiteral("c"));
    EXPECT_EQ(pane.selection().cursor().name, "cherry.txt");
    EXPECT_EQ(pane.typeAhead().text(), "c");
    press(Qt::Key_Escape);
    EXPECT_EQ(pane.typeAhead().text(), "");

    // Insert marks the row under the cursor. As cherry.txt is the last row, the cursor has nowhere
    // further to go.
    press(Qt::Key_Insert);
    EXPECT_EQ(pane.selection().markedNames(), std::vector<std::string>{"cherry.txt"});
    // The asterisk swaps marked and unmarked: cherry.txt loses its mark and the other three gain
    // one, the folder included. It does not count as search text.
    press(Qt::Key_Asterisk, QStringLiteral("*"));
    EXPECT_EQ(pane.selection().markedNames(), (std::vector<std::string>{"empty", "alpha.txt", "beta.txt"}));

    // During a rename the listing leaves keys alone; otherwise Home would have moved the cursor
    // off cherry.txt.
    pane.viewState().setInlineRenameName("cherry.txt");
    press(Qt::Key_Home);
    EXPECT_EQ(pane.selection().cursor().name, "cherry.txt");
}

TEST_F(PaneViewTest, AHeldKeyRepeatsOnlyWhereItsHandlerAllows)
{
    std::vector<std::string> seen;
    // Makes a handler that notes its name and answers `takes`; true stops the key from reaching
    // the handlers after it.
    const auto recorder = [&seen](const char *name, bool takes) {
        return [&seen, name, takes](const PaneKey &) {
            seen.push_back(name);
            return takes;
        };
    };
    go(home.home() / "listed");
    show();
    // The press stops at "open". The repeat passes over "open", which handles presses alone, and
    // stops at "move", so "never" is not reached in either case.
    view->setKeyHandlers({{PaneKeyHandler::Phases::press, recorder("open", true)},
                          {PaneKeyHandler::Phases::pressAndRepeat, recorder("move", true)},
                          {PaneKeyHandler::Phases::pressAndRepeat, recorder("never", false)}});
    QWidget *target = QApplication::focusWidget();
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key_Return, QString(), Qt::NoModifier);
    // Built by hand because QTest::sendKeyEvent cannot mark a key as repeating; the final `true`
    // does that.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QApplication::sendEvent(target, &repeat);
    EXPECT_EQ(seen, (std::vector<std::string>{"open", "move"}));
}

TEST_F(PaneViewTest, HoldingAnArrowRepeatsTheMoveButHoldingReturnOpensNothing)
{
    go(home.home() / "listed");
    show();
    pane.selection().focusEntry("alpha.txt");
    const auto held = [](Qt::Key key, const QString &text) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, text, true);
        QApplication::sendEvent(QApplication::focusWidget(), &repeat);
    };
    // One repeated Up from alpha.txt lands on the folder "empty", which is what Return would open.
    held(Qt::Key_Up, {});
    EXPECT_EQ(pane.selection().cursor().name, "empty");
    const std::vector<std::string> history = pane.history().earlier();
    held(Qt::Key_Return, QStringLiteral("\r"));
    // Opening a folder records the way back at once, before its listing arrives.
    EXPECT_EQ(pane.history().earlier(), history);
    EXPECT_EQ(pane.location(), (home.home() / "listed").string());
    // The same key as a fresh press does open the folder, which shows that the held key was
    // ignored for being a repeat and not for lack of something to open.
    press(Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane.location() == (home.home() / "listed" / "empty").string(); }));
}

TEST_F(PaneViewTest, BackspaceInAnEmptyFolderGoesUp)
{
    go(home.home() / "listed" / "empty");
    show();
    ASSERT_EQ(view->page(), Page::empty);
    // The empty page still leaves the keyboard with the listing, without which Backspace would not
    // arrive.
    ASSERT_TRUE(view->listingFocused());
    press(Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->page() == Page::listing; }));
    EXPECT_EQ(pane.location(), (home.home() / "listed").string());
    // Going up puts the cursor on the folder just left, not on the first row by default.
    EXPECT_EQ(pane.selection().cursor().name, "empty");
    EXPECT_TRUE(view->listingFocused());
}

TEST_F(PaneViewTest, FunctionKeysAskForSheetsOnlyWhileTheyAreOn)
{
    test::RequestRecorder requests(pane);
    go(home.home() / "listed");
    show();
    model.preferences().browsing().setUsesFunctionKeys(false);
    press(Qt::Key_F7);
    EXPECT_EQ(requests.count(PaneModel::Request::newFolder), 0);
    model.preferences().browsing().setUsesFunctionKeys(true);
    press(Qt::Key_F7);
    EXPECT_EQ(requests.count(PaneModel::Request::newFolder), 1);
    // The row for the parent folder is nothing that can be removed, so F8 raises no request there
    // even with function keys on.
    pane.selection().selectParentRow();
    press(Qt::Key_F8);
    EXPECT_EQ(requests.count(PaneModel::Request::remove), 0);
}

// Both sides in the main window.
class PaneViewFocusTest : public PaneViewTest {
protected:
    // The two pane views may appear after the window does, so both are awaited; left() and right()
    // are null until then, hence the checks before isVisible().
    void SetUp() override
    {
        PaneViewTest::SetUp();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return left() && left()->isVisible() && right() && right()->isVisible(); }));
    }

    // Looked up on each call, because a new tab puts another view in place of the old one.
    PaneView *left() const { return qobject_cast<PaneView *>(window.leftSide()->paneView()); }
    PaneView *right() const { return qobject_cast<PaneView *>(window.rightSide()->paneView()); }

    // A member of the derived fixture, so it is built after the model and destroyed before it.
    MainWindow window{mainWindowModels(model)};
};

TEST_F(PaneViewFocusTest, AClickMovesTheBarAndTheKeyboardFocusTogether)
{
    PaneView *leftView = left();
    PaneView *rightView = right();
    ASSERT_TRUE(model.sides().focusedPaneIsLeft());
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftView->listingFocused(); }));
    EXPECT_TRUE(showsAccent(*leftView));
    EXPECT_FALSE(showsAccent(*rightView));

    // A sheet set on the right view serves as a marker: if the change of focus rebuilt the view,
    // the sheet would be gone at the end.
    rightView->sheets().setSheet(PaneView::Sheet{PaneView::Sheet::Kind::newFolder, {}});
    QTest::mouseClick(rightView->body(), Qt::LeftButton, {}, rightView->body()->rect().center());
    EXPECT_FALSE(model.sides().focusedPaneIsLeft());
    EXPECT_TRUE(rightView->listingFocused());
    EXPECT_FALSE(leftView->listingFocused());
    EXPECT_TRUE(showsAccent(*rightView));
    EXPECT_FALSE(showsAccent(*leftView));
    // The same views: what they hold survives the change of focus.
    EXPECT_EQ(left(), leftView);
    EXPECT_EQ(right(), rightView);
    EXPECT_EQ(rightView->sheets().sheet()->id(), "new");
}

TEST_F(PaneViewFocusTest, TheFocusedPaneTakesTheKeyboardBackFromTheCommandLine)
{
    model.preferences().browsing().setShowsCommandLine(true);
    // The field cannot take the keyboard before the command line is visible, so its appearance
    // comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.commandLine()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left()->listingFocused(); }));
    model.commandLine().requestFocus();
    ASSERT_TRUE(window.commandLine()->field()->hasFocus());

    // Hiding the command line gives the keyboard to the left pane, the focused one, not to the right one.
    window.commandLine()->hideButton()->click();
    EXPECT_FALSE(model.preferences().browsing().showsCommandLine());
    EXPECT_TRUE(left()->listingFocused());
    EXPECT_FALSE(right()->listingFocused());
}

TEST_F(PaneViewFocusTest, ANewTabTakesTheFocusOnlyOnTheFocusedSide)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return left()->listingFocused(); }));
    // Kept to tell when the new tab's view has replaced this one.
    PaneView *before = right();
    ASSERT_TRUE(test::finishes(model.sides().right().newTab()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right() != before && right()->isVisible(); }));
    // A focus change may still be queued when the view appears. Delivering it first makes the
    // check that the right side did not take the keyboard mean something.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_FALSE(right()->listingFocused());
    EXPECT_TRUE(left()->listingFocused());

    before = left();
    ASSERT_TRUE(test::finishes(model.sides().left().newTab()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left() != before && left()->isVisible(); }));
    // Here the focus is expected to move, so the test waits for it instead of checking once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return left()->listingFocused(); }));
    EXPECT_TRUE(showsAccent(*left()));
}

} // namespace
} // namespace corvane
