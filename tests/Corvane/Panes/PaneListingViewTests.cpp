/*
 * Checks the listing's header, its column edges and the status footer against one pane filled with
 * made-up entries. Clicks and drags go in as mouse events, and the results are read from the
 * pane's state, the section sizes, the footer's texts and the settings file on disk. Headers share
 * widths through the preferences, so a change made in one must reach the file and any other
 * header. The footer test also starts a walk on a service whose calls are held back, so that Stop
 * is pressed at a known moment.
 */
#include "Corvane/Panes/PaneListingView.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Panes/ColumnEdge.h"
#include "Corvane/Preferences/Preferences.h"
#include "Platform/AppPaths.h"
#include "TransferCore/Listing/ByteCountText.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/CommandOutput.h"

#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

namespace corvane::test {
namespace {

// Shows a real table view with the pane's header, because sections and edges need a layout before
// they can be clicked or dragged.
class PaneListingViewTest : public PaneTest {
protected:
    void SetUp() override
    {
        pane.entries().setContent(PaneContent::listing({fileEntry("a.txt", 1000), fileEntry("b.zip", 3000),
                                                        folderEntry("c"), fileEntry(".hidden", 10)}));
        view.setModel(&model);
        // The view takes over the header as its child here, so the raw pointer below needs no
        // delete and is valid as long as the view.
        view.setHorizontalHeader(header);
        view.resize(700, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void clickTitle(int column)
    {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    // Drags `edge` by `dx` points, as the pointer would.
    static void drag(ColumnEdge &edge, int dx)
    {
        const QPoint start = edge.rect().center();
        const auto send = [&](QEvent::Type type, QPoint at) {
            // A move names no button of its own but reports the left one as held; a release names
            // the left one and holds none. A drag is recognised by these states.
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(at), QPointF(edge.mapToGlobal(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(&edge, &event);
        };
        send(QEvent::MouseButtonPress, start);
        send(QEvent::MouseMove, start + QPoint(dx, 0));
        send(QEvent::MouseButtonRelease, start + QPoint(dx, 0));
    }

    // A width as the settings file holds it, read with jq.
    std::string storedWidth(const char *key)
    {
        // Writes pending changes out first, since jq reads the file and not the settings in
        // memory.
        defaults->flush();
        // The key is quoted inside the jq filter because it contains dots, which would otherwise
        // be read as a path through nested objects.
        const std::string output =
            runCommand({"jq", "-r", ".\"" + std::string(key) + "\"", AppPaths::settingsFile().toStdString()})
                .standardOutput;
        return output.substr(0, output.find('\n'));
    }

    PaneModel pane{"Local", nullptr, "/srv", *defaults};
    Preferences preferences{*defaults};
    PaneListingModel model{pane};
    QTableView view;
    PaneHeaderView *header = new PaneHeaderView(pane, preferences);
};

// A click on a new title sorts ascending and a second click on it reverses the order. The folder
// stays at row 0 both ways, so row 1 holds the first file: a.txt with 1000 bytes, then b.zip with
// 3000.
TEST_F(PaneListingViewTest, TitleClicksAskThePaneToSortAndAttrNeverSorts)
{
    preferences.listing().setShowsAttributesColumn(true);
    pane.display().sortBy(PaneSortKey::name); // name descending
    ASSERT_FALSE(pane.display().sortAscending());

    clickTitle(PaneListingModel::sizeColumn);
    EXPECT_EQ(pane.display().sortKey(), PaneSortKey::size);
    EXPECT_TRUE(pane.display().sortAscending());
    EXPECT_EQ(model.entry(1).name, "a.txt");
    clickTitle(PaneListingModel::sizeColumn);
    EXPECT_FALSE(pane.display().sortAscending());
    EXPECT_EQ(model.entry(1).name, "b.zip");

    clickTitle(PaneListingModel::attributesColumn);
    EXPECT_EQ(pane.display().sortKey(), PaneSortKey::size);
    EXPECT_FALSE(pane.display().sortAscending());
}

TEST_F(PaneListingViewTest, EdgesWidenTheirColumnsWithinTheRangeAndStoreEveryChange)
{
    ColumnEdge *sizeEdge = header->edge(PaneListingModel::sizeColumn);
    ASSERT_NE(sizeEdge, nullptr);
    EXPECT_EQ(header->sectionSize(PaneListingModel::sizeColumn), 76);
    const int nameBefore = header->sectionSize(PaneListingModel::nameColumn);

    drag(*sizeEdge, -30); // towards the leading side: wider, and Name gives way
    EXPECT_EQ(header->sectionSize(PaneListingModel::sizeColumn), 106);
    EXPECT_EQ(header->sectionSize(PaneListingModel::nameColumn), nameBefore - 30);
    EXPECT_EQ(storedWidth("browser.width.size"), "106");

    // The pull asks for 150 + 1000 and is held to 400; the pull back asks for 400 - 1000 and is
    // held to 36.
    drag(*header->edge(PaneListingModel::dateColumn), -1000);
    EXPECT_EQ(preferences.listing().dateColumnWidth(), 400);
    EXPECT_EQ(storedWidth("browser.width.date"), "400");
    drag(*header->edge(PaneListingModel::dateColumn), 1000);
    EXPECT_EQ(header->sectionSize(PaneListingModel::dateColumn), 36); // below the usual minimum of 48
    EXPECT_EQ(storedWidth("browser.width.date"), "36");

    // A double click restores the standard width; a second header on the same settings follows at once.
    QTableView otherView;
    // Created while the size column is still 106 wide, so reaching 76 below shows that it follows
    // a change made through the first header.
    auto *other = new PaneHeaderView(pane, preferences);
    otherView.setModel(&model);
    otherView.setHorizontalHeader(other);
    otherView.show();
    QTest::mouseDClick(sizeEdge, Qt::LeftButton, {}, sizeEdge->rect().center());
    EXPECT_EQ(storedWidth("browser.width.size"), "76");
    EXPECT_EQ(other->sectionSize(PaneListingModel::sizeColumn), 76);
}

TEST_F(PaneListingViewTest, HidingTheExtensionColumnTakesItsEdgeAndKeepsTheOtherWidths)
{
    preferences.listing().setShowsExtensionColumn(true);
    EXPECT_FALSE(header->isSectionHidden(PaneListingModel::extensionColumn));
    EXPECT_TRUE(header->edge(PaneListingModel::extensionColumn)->isVisible());
    preferences.listing().setShowsExtensionColumn(false);
    EXPECT_TRUE(header->isSectionHidden(PaneListingModel::extensionColumn));
    EXPECT_FALSE(header->edge(PaneListingModel::extensionColumn)->isVisible());
    EXPECT_EQ(header->sectionSize(PaneListingModel::sizeColumn), 76);
    EXPECT_EQ(header->sectionSize(PaneListingModel::dateColumn), 150);
}

TEST_F(PaneListingViewTest, FooterItemsFollowThePane)
{
    // Sizes are given in thousands: 1000 + 3000 bytes make 4 KB, without the 10 bytes of .hidden.
    PaneStatusFooter footer(pane);
    // .hidden is not shown; the folder counts but adds no bytes.
    EXPECT_EQ(footer.itemTexts(), (QStringList{"1 not shown", "3 items, 4 KB"}));

    pane.folderWatch().setRemoteFreeBytes(5'000'000'000);
    EXPECT_EQ(footer.itemTexts().size(), 2); // a pane on this computer shows no free space
    pane.setIsRemote(true);
    EXPECT_EQ(footer.itemTexts().last(), "5 GB free on the server");
    pane.setIsRemote(false);

    pane.flat().setWalkNote("1,204 folders read");
    pane.flat().setIsWalking(true);
    pane.sizes().setIsMeasuring(true);
    // The mark on .hidden is not counted, as the entry is not shown, so one selected entry of 1000
    // bytes remains.
    pane.marks().replaceMarks(NameSet{"a.txt", ".hidden"});
    EXPECT_EQ(footer.itemTexts(), (QStringList{"1 not shown", "3 items, 4 KB", "1,204 folders read", "Stop",
                                               "Measuring folders\u2026", "Stop", "1 selected, 1 KB"}));

    // The measuring Stop ends measuring and keeps automatic measuring off.
    auto buttons = footer.findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    // The buttons come in the order of their texts: the walk's Stop is first and the measuring one
    // second.
    buttons[1]->click();
    EXPECT_FALSE(pane.sizes().isMeasuring());
    EXPECT_TRUE(pane.sizes().automaticSizesStopped());

    // The walk's Stop ends a running walk with what it found and says that it was stopped. The walk's first
    // listing is held until then, so the walk is surely still running when Stop is pressed.
    auto service = std::make_shared<HookedFileService>();
    std::promise<void> stopPressed;
    // The shared future can be waited on by every call of the hook, and once the promise is set
    // later calls pass at once. The limit of ten seconds keeps a failed test from hanging.
    service->before = [pressed = stopPressed.get_future().share()](std::string_view, const std::string &) {
        pressed.wait_for(std::chrono::seconds(10));
    };
    pane.setService(service);
    pane.flat().showBranch();
    pane.flat().setWalkNote("1 folder read…");
    footer.findChildren<QPushButton *>()[0]->click();
    // Releases the held listing only after the click; earlier, the walk could end by itself before
    // Stop was pressed.
    stopPressed.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.flat().isWalking(); }, 5000));
    EXPECT_TRUE(
        footer.itemTexts().contains("Stopped after 0 items. This is part of the answer, not all of it."));
    EXPECT_FALSE(footer.itemTexts().contains("Stop"));

    // While loading: no count of entries not shown, the totals of no entry.
    pane.marks().replaceMarks({});
    pane.entries().setContent(PaneContent::loading());
    EXPECT_EQ(footer.itemTexts().first().toStdString(), "0 items, " + byteCountText(0));
}

} // namespace
} // namespace corvane::test
