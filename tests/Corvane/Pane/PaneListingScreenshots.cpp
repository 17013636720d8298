/*
 * Builds one pane's listing on a temporary folder and saves pictures of it in several states. The
 * fixture writes the files, loads the pane, sets folder sizes and a styling rule by hand, and puts
 * header, table and footer into a window. The test then changes the pane's state step by step and
 * saves a picture after each step, undoing a state before it sets the next. The pictures are not
 * compared with anything; a run checks that they were saved.
 */
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Panes/PaneListingView.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Widgets/IconTheme.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

// One pane's full list as a person sees it: the column titles, the rows, the footer; on a folder written
// here with files of several sizes and modes, a styled file, a measured and an unmeasured folder.
class PaneListingScreenshot : public testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        const std::pair<const char *, int> files[] = {
            {"README.md", 2400},
            {"backup-2024.zip", 3'400'000},
            {"build.sh", 812},
            {"empty.log", 0},
            {"photo of the whole family at the lake in summer.jpeg", 1'250'000},
            {"Notes.TXT", 15'000},
            {".bashrc", 300}};
        for (const auto &[name, size] : files)
            std::ofstream(folder / name) << std::string(static_cast<std::size_t>(size), 'x');
        std::filesystem::permissions(folder / "build.sh", std::filesystem::perms(0755));
        std::filesystem::create_directory(folder / "Documents");
        std::filesystem::create_directory(folder / "Music");
        const QFuture<void> loaded = pane.navigation().reload(false);
        // Runs the event loop until the listing is in, so the sizes below are given to a pane that
        // already has its rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, 5000));
        // Both folders are empty on disk, so these sizes are made up. The one unreadable folder
        // under "Music" makes its size a lower bound, shown with "≥".
        pane.sizes().setDirectorySizes(
            {{"Documents", DirectorySize{.bytes = 48'200'000, .files = 120}},
             {"Music", DirectorySize{.bytes = 3'100'000'000, .files = 800, .unreadable = 1}}});
        styling.add(StylingRule{Uuid::random(), "*.zip", "orange", "archivebox", "archive"});
        preferences.listing().setShowsExtensionColumn(true);
        preferences.listing().setShowsAttributesColumn(true);

        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view->setHorizontalHeader(new PaneHeaderView(pane, preferences));
        view->setModel(&model);
        // A view does not take ownership of its delegate, so the view is passed as parent to have
        // it deleted along with it.
        view->setItemDelegate(new PaneRowDelegate(view));
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(22);
        view->setShowGrid(false);
        // The cursor and the marks come from the pane, so Qt's own selection is switched off.
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setFocusPolicy(Qt::StrongFocus);
        view->setFrameShape(QFrame::NoFrame);
        layout->addWidget(view, 1);
        layout->addWidget(new PaneStatusFooter(pane));
        window.resize(820, 340);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A picture that fails to save is reported without ending the test, so the later states are
    // still taken.
    void shoot(const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(window, name).isEmpty());
    }

    int argc = 1;
    char name[24] = "PaneListingScreenshots";
    char *argv[2] = {name, nullptr};
    // Members are built from the top down and a QWidget needs a QApplication, so this must stay
    // above `window` and `view`. It keeps references to `argc` and `argv`, which therefore come
    // before it.
    QApplication application{argc, argv};
    test::TempFolder configFolder;
    // Set before `defaults` is built, so settings looked up through this variable land in the
    // temporary folder and not in the user's own.
    test::EnvironmentOverride configHome{"XDG_CONFIG_HOME", configFolder.path().string()};
    test::TempFolder folder;
    UserDefaults defaults;
    Preferences preferences{defaults};
    StylingModel styling{defaults};
    PaneModel pane{"Local", std::make_shared<LocalFileService>(), folder.path().string(), defaults};
    PaneListingModel model{pane, &styling};
    QWidget window;
    // Owned by `window` once SetUp adds it to the layout. `window` is destroyed before `model`, so
    // the view is gone before the model it shows.
    QTableView *view = new QTableView;
};

TEST_F(PaneListingScreenshot, FullListWithCursorMarksAndFooters)
{
    pane.selection().focusEntry("build.sh");
    pane.marks().replaceMarks(NameSet{"README.md", "Notes.TXT"});
    shoot("pane-listing-full");

    // The note and the flag are set directly, so the footer shows a walk though none is running.
    pane.flat().setWalkNote("Reading folders: 1,204 found");
    pane.flat().setIsWalking(true);
    shoot("pane-listing-walking");
    pane.flat().setWalkNote(std::nullopt);
    pane.flat().setIsWalking(false);

    pane.sizes().setIsMeasuring(true);
    shoot("pane-listing-measuring");
    pane.sizes().setIsMeasuring(false);

    // No file or folder here starts with "zq", so the prefix search has to fail.
    pane.typeAhead().type("zq", ListingSearch::Scope::prefix);
    ASSERT_TRUE(pane.typeAhead().failed());
    shoot("pane-listing-search-failed");

    // Narrow columns at their limits and sorted by size, descending.
    pane.typeAhead().end();
    preferences.listing().setDateColumnWidth(36);
    preferences.listing().setSizeColumnWidth(400);
    // The first call sorts by size ascending, and the same key again turns it to descending.
    pane.display().sortBy(PaneSortKey::size);
    pane.display().sortBy(PaneSortKey::size);
    shoot("pane-listing-extreme-widths");
}

} // namespace
} // namespace corvane
