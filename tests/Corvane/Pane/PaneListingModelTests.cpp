#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Widgets/IconTheme.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Listing/ByteCountText.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/support/CommandOutput.h"

#include <QIcon>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace corvane::test {
namespace {

class PaneListingModelTest : public PaneTest {
protected:
    std::unique_ptr<PaneModel> paneOn(const std::filesystem::path &folder)
    {
        auto pane = std::make_unique<PaneModel>("Local", std::make_shared<LocalFileService>(),
                                                folder.string(), *defaults);
        EXPECT_TRUE(finishes(pane->navigation().reload(false)));
        return pane;
    }

    static QString cell(const PaneListingModel &model, int row, int column, int role = Qt::DisplayRole)
    {
        return model.data(model.index(row, column), role).toString();
    }

    static int rowOf(const PaneListingModel &model, const std::string &name)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.entry(row).name == name)
                return row;
        return -1;
    }

    TempFolder folder;
};

TEST_F(PaneListingModelTest, CellsOfARealFolderAgreeWithStatAndDu)
{
    const std::map<std::string, std::pair<int, std::filesystem::perms>> files{
        {"empty.txt", {0, std::filesystem::perms(0644)}},
        {"script.sh", {1234, std::filesystem::perms(04755)}},
        {"Archive.TAR.GZ", {2'600'000, std::filesystem::perms(0600)}},
        {"secret", {10, std::filesystem::perms(0)}}};
    for (const auto &[name, spec] : files) {
        std::ofstream(folder / name) << std::string(static_cast<std::size_t>(spec.first), 'x');
        std::filesystem::permissions(folder / name, spec.second);
    }
    std::filesystem::create_directory(folder / "sub");
    std::ofstream(folder / ".profile") << "y";

    auto pane = paneOn(folder.path());
    PaneListingModel model(*pane);
    ASSERT_EQ(model.rowCount(), 5); // .profile is hidden
    EXPECT_EQ(model.columnCount(), 5);

    std::int64_t bytes = 0;
    for (const auto &[name, spec] : files) {
        const int row = rowOf(model, name);
        ASSERT_GE(row, 0) << name;
        const std::string path = (folder / name).string();
        // stat's symbolic mode after its file-type letter, with the set-ID and sticky letters read as the
        // execute bits they stand on (the cell shows the nine permission bits only); du -b's apparent size.
        std::string mode = runCommand({"stat", "-c", "%A", path}).standardOutput.substr(1, 9);
        for (char &letter : mode)
            letter = letter == 's' || letter == 't' ? 'x' : letter == 'S' || letter == 'T' ? '-' : letter;
        const std::int64_t size = std::stoll(runCommand({"du", "-b", path}).standardOutput);
        bytes += size;
        EXPECT_EQ(cell(model, row, PaneListingModel::attributesColumn).toStdString(), mode) << name;
        EXPECT_EQ(cell(model, row, PaneListingModel::sizeColumn).toStdString(), byteCountText(size)) << name;
        EXPECT_NE(cell(model, row, PaneListingModel::dateColumn), QString()) << name;
        EXPECT_NE(cell(model, row, PaneListingModel::dateColumn), QStringLiteral("—")) << name;
    }
    EXPECT_EQ(cell(model, rowOf(model, "Archive.TAR.GZ"), PaneListingModel::extensionColumn), "gz");
    EXPECT_EQ(cell(model, rowOf(model, "sub"), PaneListingModel::sizeColumn), "—");
    EXPECT_EQ(totalsText(ListingTotals(pane->entries().visibleEntries().entries), false),
              "5 items, " + byteCountText(bytes));

    // A measured folder shows its size; rows stay where they are when the order does not depend on it.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    pane->sizes().setDirectorySizes({{"sub", DirectorySize{.bytes = 1'000'000, .files = 3}}});
    EXPECT_EQ(cell(model, rowOf(model, "sub"), PaneListingModel::sizeColumn), "1 MB");
    EXPECT_EQ(resets.count(), 0);
    // One that met an unreadable folder is a lower bound.
    pane->sizes().setDirectorySizes(
        {{"sub", DirectorySize{.bytes = 1'000'000, .files = 3, .unreadable = 1}}});
    EXPECT_EQ(cell(model, rowOf(model, "sub"), PaneListingModel::sizeColumn), "≥ 1 MB");
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(PaneListingModelTest, ResetsOnlyWhenTheVisibleEntriesChangeAndReportsOnlyRowsWhoseStateChanged)
{
    for (const char *name : {"a", "b", "c", "d"})
        std::ofstream(folder / name) << name;
    auto pane = paneOn(folder.path());
    PaneListingModel model(*pane);
    ASSERT_EQ(model.rowCount(), 4);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    pane->selection().focusEntry("a");
    changes.clear();
    pane->selection().focusEntry("c");
    // Row 0 loses the cursor, row 2 gets it; nothing else is reported.
    std::vector<int> reported;
    for (const auto &change : changes)
        for (int row = change[0].toModelIndex().row(); row <= change[1].toModelIndex().row(); ++row)
            reported.push_back(row);
    EXPECT_EQ(reported, (std::vector<int>{0, 2}));
    EXPECT_EQ(cell(model, 2, 0, Qt::AccessibleDescriptionRole), "current row");
    EXPECT_EQ(cell(model, 0, 0, Qt::AccessibleDescriptionRole), "");
    EXPECT_EQ(resets.count(), 0);

    // A click with Control marks; a row menu on an unmarked row drops the marks and moves the cursor.
    model.click(1, Qt::ControlModifier);
    EXPECT_TRUE(model.data(model.index(1, 0), PaneListingModel::isMarkedRole).toBool());
    model.prepareContextMenu(1);
    EXPECT_TRUE(pane->selection().cursor().marks.contains("b"));
    model.prepareContextMenu(3);
    EXPECT_TRUE(pane->selection().cursor().marks.empty());
    EXPECT_EQ(pane->selection().cursor().name, "d");

    // A drag from an unmarked row carries that row alone; from a marked row, every mark in visible order.
    model.click(0, Qt::ControlModifier);
    model.click(2, Qt::ControlModifier);
    const QUrl own("file:///elsewhere/b");
    EXPECT_EQ(model.dragUrls(1, own), QList<QUrl>{own});
    EXPECT_EQ(model.dragUrls(2, own),
              (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString((folder / "a").string())),
                           QUrl::fromLocalFile(QString::fromStdString((folder / "c").string()))}));
    pane->marks().replaceMarks({});

    // The same entries again: no reset; another order: one.
    pane->display().setFilter("");
    EXPECT_EQ(resets.count(), 0);
    pane->display().sortBy(PaneSortKey::name);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.entry(0).name, "d");
    pane->display().setFilter("b");
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.rowCount(), 1);
}

// A large listing keeps the texts of the rows drawn lately only: rows drawn down the whole list and back up
// again, past that bound, each show their own entry; a listing equal to the shown one keeps the rows as they
// are, and a listing that drops one entry shows the rest.
TEST_F(PaneListingModelTest, EveryRowOfALargeListingShowsItsOwnEntryWhereverTheDrawingGoes)
{
    constexpr int count = 10'000;
    std::vector<RemoteEntry> entries;
    for (int index = 0; index < count; ++index)
        entries.push_back(fileEntry("entry-" + std::to_string(100'000 + index), index));
    PaneModel pane("Local", std::make_shared<LocalFileService>(), folder.path().string(), *defaults);
    pane.entries().setContent(PaneContent::listing(entries));
    PaneListingModel model(pane);
    ASSERT_EQ(model.rowCount(), count);

    const auto rowShowsItsEntry = [&](int row) {
        const std::string name = "entry-" + std::to_string(100'000 + row);
        return cell(model, row, PaneListingModel::nameColumn).toStdString() == name &&
               model.entry(row).name == name &&
               cell(model, row, PaneListingModel::sizeColumn).toStdString() ==
                   sizeText(entries[static_cast<std::size_t>(row)], std::nullopt);
    };
    for (int row = 0; row < count; ++row)
        ASSERT_TRUE(rowShowsItsEntry(row)) << "down, row " << row;
    for (int row = count - 1; row >= 0; --row)
        ASSERT_TRUE(rowShowsItsEntry(row)) << "up, row " << row;

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    pane.entries().setContent(PaneContent::listing(entries));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(rowShowsItsEntry(count - 1));

    entries.erase(entries.begin());
    pane.entries().setContent(PaneContent::listing(entries));
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(model.rowCount(), count - 1);
    EXPECT_EQ(model.entry(0).name, "entry-100001");
    EXPECT_EQ(model.rowOf("entry-100000"), -1);
    EXPECT_EQ(model.rowOf("entry-109999"), count - 2);
}

// A local row draws the generic icon of its name at once, and the icon of what the file holds once that
// was looked up off the GUI thread; only the rows drawn are looked up.
TEST_F(PaneListingModelTest, LocalRowsGetTheIconOfWhatTheyHoldOnceItWasLookedUp)
{
    IconTheme::install();
    std::ofstream(folder / "run-me") << "#!/bin/sh\necho hello\n";
    std::ofstream(folder / "notes.txt") << "words";
    std::filesystem::create_directory(folder / "sub");
    auto pane = paneOn(folder.path());
    PaneListingModel model(*pane);
    const auto iconName = [&](const std::string &name) {
        return model.data(model.index(rowOf(model, name), 0), PaneListingModel::fileIconRole)
            .value<QIcon>()
            .name();
    };
    EXPECT_EQ(iconName("run-me"), "application-x-generic") << "the name alone says nothing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return iconName("run-me") == "text-x-script"; }, 10000));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(iconName("notes.txt"), "text-x-generic");
    EXPECT_EQ(iconName("sub"), "folder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 2; }, 10000));
    for (const auto &signal : changed)
        EXPECT_TRUE(signal.at(2).value<QList<int>>().contains(PaneListingModel::fileIconRole));
}

TEST_F(PaneListingModelTest, HeadersNameTheirSortKeysAndAttrNeverSorts)
{
    auto pane = paneOn(folder.path());
    PaneListingModel model(*pane);
    const QStringList titles{"Name", "Ext", "Attr", "Size", "Date Modified"};
    for (int column = 0; column < model.columnCount(); ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), titles[column]);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty(),
                  column == PaneListingModel::attributesColumn);
    }
    EXPECT_EQ(PaneListingModel::sortKey(PaneListingModel::extensionColumn), PaneSortKey::kind);
    EXPECT_FALSE(PaneListingModel::sortKey(PaneListingModel::attributesColumn));
}

} // namespace
} // namespace corvane::test
