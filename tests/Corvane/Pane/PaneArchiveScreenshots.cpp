// The pane header while a pane shows the inside of an archive: the archive's root, and a flat listing of
// everything in it, where row two carries both notes (the archive's and the flat title's), each with its own
// Leave.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Pane/PaneArchive.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Panes/PaneHeader.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(PaneArchiveScreenshot, RootAndFlatListingInsideAnArchive)
{
    // Comes before the model and the view, so it is destroyed after them.
    test::AppHome home;
    test::TestApplication application;
    IconTheme::install();
    const std::filesystem::path tree = home.home() / "Quarterly report";
    for (const char *name : {"summary.txt", "figures/q1.csv", "figures/q2.csv", "drafts/old/notes.md"})
        test::writeFile(tree / name, name);
    const std::string archive = (home.home() / "Quarterly report.zip").string();
    // Changing into the tree first makes zip store paths relative to it, so the archive's root
    // shows the tree's content and not a folder around it.
    ASSERT_EQ(
        test::runCommand({"sh", "-c", "cd '" + tree.string() + "' && zip -qr '" + archive + "' ."}).exitCode,
        0);

    AppModel model;
    PaneModel &pane = model.sides().left().currentTab();
    PaneView view(pane, true, paneViewModels(model));
    view.resize(720, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The archive lies in this folder, so the pane already shows its surroundings when it opens.
    test::await(pane.navigation().navigate(home.home().string()));
    // The awaited value is the reason for a failure; none means the archive is open.
    EXPECT_EQ(test::awaitedValue(openArchive(pane, archive)), std::nullopt);
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(*view.header(), QStringLiteral("pane-header-archive")).isEmpty());

    pane.flat().showBranch();
    // Both conditions are needed: the title shows that the flat listing is on, and the end of the
    // walk that its entries are all there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.flat().title() && !pane.flat().isWalking(); }, 10000));
    // The four files alone; the folders figures, drafts and drafts/old are not entries of the flat
    // listing.
    EXPECT_EQ(pane.entries().content().entries.size(), 4u);
    test::settleForPicture();
    EXPECT_FALSE(test::saveScreenshot(*view.header(), QStringLiteral("pane-header-archive-flat")).isEmpty());
    EXPECT_FALSE(test::saveScreenshot(view, QStringLiteral("pane-archive-flat")).isEmpty());
}

} // namespace
} // namespace corvane
