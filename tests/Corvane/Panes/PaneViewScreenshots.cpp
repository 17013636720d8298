// One pane as a person sees it on a real X server: loading, an empty folder, each listing failure (among
// them a folder this user may not open, listed by the local service as an unprivileged user), the banner
// over a folder holding names that are not UTF-8, a long listing, the narrowest pane, the folder tree's
// split, and the focus bar moving between the two sides of the main window.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneBanners.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/TabbedPaneView.h"
#include "Corvane/Widgets/IconTheme.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/Files.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// This computer's files, with every listing tried first as the user nobody: the tests run as root, who may
// list any folder, and a refused folder should be refused by the local service itself, in its own words.
class ListedAsNobody final : public FileService {
public:
    Capabilities capabilities() const override { return local_.capabilities(); }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        // Throws when nobody is refused, so the listing on the next line runs just for a folder
        // that nobody could list as well.
        tryAsNobody(path);
        return local_.listDirectory(path, stop);
    }
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override
    {
        tryAsNobody(path);
        return local_.listDirectoryLenient(path, stop);
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        // Looking up, creating, removing and renaming skip the attempt as nobody and run with the
        // rights of the test's own process.
        return local_.stat(path, stop);
    }
    void makeDirectory(const std::string &path, std::stop_token stop) override
    {
        local_.makeDirectory(path, stop);
    }
    void remove(const std::string &path, std::stop_token stop) override { local_.remove(path, stop); }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        local_.rename(from, to, stop);
    }

private:
    // Lists `path` in a program of its own (this process has threads, so a forked child of it may not
    // allocate), which answers "error <category>: <message>" for a failure.
    static void tryAsNobody(const std::string &path)
    {
        // The answer is read from standard output alone: text that starts with "error " is a
        // failure, and other output, none included, lets the caller go on to its own listing.
        std::string verdict = test::runCommand({CORVANE_LIST_AS_OTHER_USER, path}).standardOutput;
        constexpr std::string_view failed = "error ";
        if (!verdict.starts_with(failed))
            return;
        verdict.pop_back(); // its newline
        const std::string described = verdict.substr(failed.size());
        // The first ": " ends the category, so the message may hold more of them: "error A: b: c"
        // gives the category text "A" and the message "b: c". With no ": " the whole text is tried
        // as a category and also becomes the message.
        const auto colon = described.find(": ");
        // A category that does not parse becomes protocolFailure, so the refusal still reaches the
        // pane as a TransferError.
        const auto category = parseEnum<TransferErrorCategory>(described.substr(0, colon));
        throw TransferError(category.value_or(TransferErrorCategory::protocolFailure), std::nullopt,
                            colon == std::string::npos ? described : described.substr(colon + 2));
    }

    LocalFileService local_;
};

// A stand-in for the folder tree beside the listing.
class StandInTree final : public PaneFolderTree {
public:
    // Neither call does anything: the rows in the pictures come from the widget that makeView
    // builds, not from this object.
    void resetRoot(const std::string &) override {}
    void cancelLoads() override {}
};

// A home folder with a few entries, and the panes and views a test makes over it. A test calls
// makePane, then makeView, then list, and takes its picture with shoot; leaving out list keeps the
// pane on its loading page.
class PaneViewScreenshot : public testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        // The user nobody must reach the folders to be refused by the one that matters.
        fs::permissions(folder.path(), fs::perms(0755));
        // The folder exists already, made by the initializer of homeVariable; changing the
        // permissions of a missing one would throw.
        fs::permissions(home, fs::perms(0755));
        for (const char *name : {"Documents", "Music", "Projects"})
            fs::create_directories(home / name);
        for (const char *name : {"notes.txt", "report 2024.pdf", "build.sh"})
            test::writeFile(home / name, "some bytes");
        fs::create_directories(home / "empty");
    }

    // A pane of its own on `location`, listed through `service`.
    PaneModel &makePane(const fs::path &location, std::shared_ptr<FileService> service = nullptr)
    {
        // The tree factory gives the pane a StandInTree, so no real folder tree is loaded behind
        // the pictures.
        PaneFactories factories;
        factories.tree = [](const std::string &) { return std::make_unique<StandInTree>(); };
        panes.push_back(std::make_unique<PaneModel>(
            "Local", service ? std::move(service) : std::make_shared<LocalFileService>(), location.string(),
            model.settings(), factories));
        // The vector holds pointers, so this reference stays good when later panes make the vector
        // grow.
        return *panes.back();
    }

    // Shows a view of `pane` and waits until it is on screen. The wait is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    PaneView &makeView(PaneModel &pane, QSize size = {560, 360}, bool focused = true)
    {
        // Builds the widget shown for the folder tree, with fixed rows. Each item is constructed
        // with the tree as its parent, which adds it and makes the tree its owner.
        const auto tree = [](PaneModel &, PaneFolderTree &) -> QWidget * {
            auto *standIn = new QTreeWidget;
            standIn->setHeaderHidden(true);
            standIn->setFrameShape(QFrame::NoFrame);
            standIn->setMinimumWidth(140);
            for (const char *name : {"Documents", "Music", "Projects"})
                new QTreeWidgetItem(standIn, {QString::fromUtf8(name)});
            return standIn;
        };
        views.push_back(std::make_unique<PaneView>(pane, focused, paneViewModels(model), tree));
        PaneView &view = *views.back();
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        return view;
    }

    static void list(PaneModel &pane)
    {
        // The reload starts once, when the capture is initialized; the wait then polls that same
        // future for up to five seconds while events keep running. A failed listing finishes too,
        // so callers check the page themselves.
        ASSERT_TRUE(QTest::qWaitFor([f = pane.navigation().reload(false)] { return f.isFinished(); }, 5000));
    }

    static void shoot(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty());
    }

    // Members are built in this order and destroyed in reverse: the application comes before
    // anything that needs Qt, and the environment is changed before the model is built.
    test::TestApplication application;
    test::TempFolder folder;
    fs::path home = folder / "home";
    // The comma expression creates the folder first and then yields its path as the value of HOME.
    test::EnvironmentOverride homeVariable{"HOME", (fs::create_directories(folder / "home"), home.string())};
    test::EnvironmentOverride data{"XDG_DATA_HOME", (folder / "data").string()};
    test::EnvironmentOverride config{"XDG_CONFIG_HOME", (folder / "config").string()};
    test::EnvironmentOverride temporary{"TMPDIR", folder.path().string()};
    AppModel model;
    std::vector<std::unique_ptr<PaneModel>> panes;
    // Last, so that the views are destroyed before the panes and the model they refer to.
    std::vector<std::unique_ptr<PaneView>> views;
};

TEST_F(PaneViewScreenshot, LoadingEmptyAndLong)
{
    PaneModel &pane = makePane(home / "empty");
    PaneView &view = makeView(pane);
    // Nothing has asked for a listing yet, so the loading page holds still for its picture.
    ASSERT_EQ(view.page(), PaneView::Page::loading);
    shoot(view, "pane-view-loading");
    list(pane);
    ASSERT_EQ(view.page(), PaneView::Page::empty);
    shoot(view, "pane-view-empty");

    const fs::path many = home / "many";
    fs::create_directories(many);
    // File sizes run from 1,000 to 240,000 bytes, so the size column shows differing values;
    // together they take about 29 MB of the temporary folder.
    for (int index = 1; index <= 240; ++index)
        test::writeFile(
            many / ("holiday photograph number " + std::to_string(index) + " taken at the lake.jpeg"),
            std::string(static_cast<std::size_t>(index) * 1000, 'x'));
    PaneModel &longPane = makePane(many);
    PaneView &longView = makeView(longPane);
    list(longPane);
    // Must follow the listing, since a pane without entries has no last row to go to.
    longPane.selection().moveCursorToLast(false);
    shoot(longView, "pane-view-long-listing");

    PaneModel &narrowPane = makePane(many);
    PaneView &narrowView = makeView(narrowPane, {200, 300});
    list(narrowPane);
    // The view was asked to be 200 wide, but its minimum width wins over the resize.
    EXPECT_EQ(narrowView.width(), 320);
    shoot(narrowView, "pane-view-narrow");
}

TEST_F(PaneViewScreenshot, EveryFailure)
{
    PaneModel &pane = makePane(home);
    PaneView &view = makeView(pane, {480, 300});
    // Goes through the enum's own cases, so a category added there gets a picture without a change
    // here. The failures are set directly as content, with no listing behind them, and one view
    // shows them in turn.
    for (const TransferErrorCategory category : allCases<TransferErrorCategory>()) {
        pane.entries().setContent(PaneContent::failure(
            TransferError(category, std::nullopt,
                          "What the service said about " + std::string(toString(category)) +
                              ", at some length so that it wraps.")));
        shoot(view, "pane-view-failed-" + QString::fromUtf8(toString(category)));
    }
}

TEST_F(PaneViewScreenshot, AFolderRefusedAndThenOpened)
{
    const fs::path locked = home / "locked";
    fs::create_directories(locked);
    test::writeFile(locked / "inside.txt", "x");
    // Taken away after the file inside has been written, so that the folder has something to show
    // once it opens again.
    fs::permissions(locked, fs::perms::none);
    PaneModel &pane = makePane(locked, std::make_shared<ListedAsNobody>());
    PaneView &view = makeView(pane);
    list(pane);
    // The exception thrown by ListedAsNobody has become the pane's content by now, its category
    // choosing the title.
    ASSERT_EQ(view.page(), PaneView::Page::failure);
    EXPECT_EQ(view.failureView()->title(), QStringLiteral("You do not have permission to open this folder"));
    EXPECT_FALSE(view.failureView()->message().isEmpty());
    shoot(view, "pane-view-permission-denied");

    // The folder has to be readable before the click, because trying again lists through the same
    // service and so asks as nobody once more.
    fs::permissions(locked, fs::perms(0755));
    view.failureView()->tryAgainButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page() == PaneView::Page::listing; }));
    shoot(view, "pane-view-permission-granted");
}

TEST_F(PaneViewScreenshot, NamesThatAreNotUtf8AndTheFolderTree)
{
    const fs::path mixed = home / "mixed";
    fs::create_directories(mixed);
    // The last three are not UTF-8: 0xE9 and 0xEF announce a longer sequence but a plain ASCII
    // character follows, and 0xFF never occurs in UTF-8. Two of the five names stay readable.
    for (const std::string name : {"readable.txt", "Readme", "caf\xe9.txt", "\xff\xfe.bin", "na\xefve"})
        test::writeFile(mixed / name, "x");
    PaneModel &pane = makePane(mixed);
    PaneView &view = makeView(pane);
    list(pane);
    ASSERT_EQ(pane.entries().unreadableNames(), 3);
    shoot(view, "pane-view-unreadable-names");

    // The first toggle creates the tree's widget and the second takes it away, so folderTree() is
    // null again at the end.
    pane.toggleDirectoryTree();
    ASSERT_NE(view.folderTree(), nullptr);
    shoot(view, "pane-view-folder-tree");
    pane.toggleDirectoryTree();
    EXPECT_EQ(view.folderTree(), nullptr);
}

TEST_F(PaneViewScreenshot, TheFocusMovesBetweenTheSides)
{
    // Uses the model's own two sides instead of makePane, since the focus bar moves with the focus
    // that model.sides() keeps.
    MainWindow window(mainWindowModels(model));
    window.resize(1000, 420);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list(model.sides().left().currentTab());
    list(model.sides().right().currentTab());
    shoot(window, "pane-view-left-focused");
    auto *right = qobject_cast<PaneView *>(window.rightSide()->paneView());
    ASSERT_NE(right, nullptr);
    // A click in the middle of the right body is what moves the focus; the model is checked first
    // so that the second picture cannot show the old state.
    QTest::mouseClick(right->body(), Qt::LeftButton, {}, right->body()->rect().center());
    ASSERT_FALSE(model.sides().focusedPaneIsLeft());
    shoot(window, "pane-view-right-focused");
}

} // namespace
} // namespace corvane
