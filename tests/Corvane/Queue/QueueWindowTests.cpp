// The queue model's window on a long queue (10,000 rows of one job in a real state store): the panel scrolled
// to the end and back reads the pages it shows, a row that changes state outside the pages kept whole moves
// its section and the counts, large sizes kept in a row's slot beside its state, a cancelled job of every
// row, and the readers of every row (arrivals, busy paths, counts, progress) over rows that are not whole.

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Queue/QueueSections.h"
#include "Corvane/Queue/QueueView.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueReadersSupport.h"
#include "tests/Corvane/Queue/QueueRowsFixture.h"
#include "tests/support/TempFolder.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using State = TransferState;

constexpr int longQueue = 10'000;
constexpr std::int64_t fileBytes = 100;

class QueueWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<FixtureItem> items;
        for (int index = 0; index < longQueue; ++index)
            items.emplace_back("file-" + std::to_string(index), State::queued, 0, fileBytes);
        ASSERT_TRUE(enqueueFixture(model, from(), to(), items, TransferOperation::copy, &ids));
        ASSERT_EQ(model.rowCount(), longQueue);
    }

    std::string from() const { return (folder / "from").string(); }
    std::string to() const { return (folder / "to").string(); }

    // The rows whole in memory stay within the pages kept and the rows told.
    bool bounded() const
    {
        return model.rows().size() <= QueueModel::pagesKept * QueueModel::pageSize + QueueModel::rowsToldKept;
    }

    // The item's entry as its queue would tell it, in `state`.
    void tell(int index, State state, std::optional<std::string> detail = std::nullopt)
    {
        QueueEntry entry;
        entry.item.id = ids[static_cast<std::size_t>(index)];
        entry.item.jobID = jobID();
        entry.item.sourcePath = from() + "/file-" + std::to_string(index);
        entry.item.targetPath = to() + "/file-" + std::to_string(index);
        entry.item.totalBytes = fileBytes;
        entry.state = state;
        entry.detail = std::move(detail);
        model.handleEvent(model.transferQueues().queues().front(), queueevent::EntryChanged{entry});
    }

    Uuid jobID() const
    {
        return model.transferQueues().queues().front()->orderedEntries(0, 1).front().item.jobID;
    }

    TestApplication application;
    TempFolder folder;
    std::shared_ptr<SQLiteStateStore> store = std::make_shared<SQLiteStateStore>(folder / "corvane.sqlite");
    InteractionCenter center;
    QueueModel model{store, &center, [] { return true; }};
    std::vector<Uuid> ids;
};

TEST_F(QueueWindowTest, ScrollingToTheEndAndBackShowsEveryRowItReaches)
{
    EXPECT_NE(model.row(ids.front()), nullptr) << "the first pages are whole";
    EXPECT_EQ(model.row(ids.back()), nullptr) << "a long queue keeps only some pages whole";
    EXPECT_TRUE(bounded());

    QueueView view(model, [] {});
    view.resize(700, 400);
    view.show();
    QListView &list = *view.list();
    const auto edgeName = [&](bool bottom) {
        const QPoint at(10, bottom ? list.viewport()->height() - 3 : 3);
        return list.indexAt(at).data().toString();
    };
    for (int round = 0; round < 2; ++round) {
        list.scrollToBottom();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return edgeName(true) == QStringLiteral("file-%1").arg(longQueue - 1); }, queuePatienceMs))
            << "round " << round << ": " << edgeName(true).toStdString();
        EXPECT_NE(model.row(ids.back()), nullptr);
        list.scrollToTop();
        list.scrollTo(list.model()->index(1, 0), QAbstractItemView::PositionAtTop);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return edgeName(false) == QStringLiteral("file-0"); }, queuePatienceMs))
            << "round " << round << ": " << edgeName(false).toStdString();
        // Halfway, a page neither end holds.
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return edgeName(false).startsWith(QStringLiteral("file-")); },
                                    queuePatienceMs));
    }
    EXPECT_TRUE(bounded());
}

// The rows on screen lie on pages far apart (the failed last row heads the list, the first rows follow), and
// none is among the rows told. Each page read used to push out the pages of the rows on screen: the pages
// the list's measure of every row read, or the other page on screen as the farthest from the one read. Each
// read laid the list out again: reads without end, and rows on screen left without names.
TEST_F(QueueWindowTest, AShownLongQueueSettlesWithTheRowsOnScreenWhole)
{
    tell(longQueue - 1, State::failed, std::string("told"));
    for (int index = 5'000; index < 5'000 + static_cast<int>(QueueModel::rowsToldKept); ++index)
        tell(index, State::transferring); // the failed row is no longer among the rows told
    QueueView view(model, [] {});
    view.resize(700, 400);
    view.show();
    QListView &list = *view.list();
    const auto shownName = [&] { return list.model()->index(1, 0).data().toString(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownName() == QStringLiteral("file-%1").arg(longQueue - 1); },
                                queuePatienceMs))
        << shownName().toStdString();
    ASSERT_TRUE(test::backgroundWorkSettled());
    QSignalSpy reads(&model, &QAbstractItemModel::dataChanged);
    QTest::qWait(500); // no timer reads pages: the absence over a span of time is checked
    EXPECT_EQ(reads.count(), 0) << "pages still read while nothing changes";
    EXPECT_NE(model.row(ids.back()), nullptr);
    EXPECT_NE(model.row(ids.front()), nullptr);
    EXPECT_TRUE(bounded());
}

struct OutsideCase {
    const char *name;
    int index;
    State state;
    QueueGroup group;
    std::int64_t active;
    std::int64_t attention;
};

class QueueWindowStateTest : public QueueWindowTest, public testing::WithParamInterface<OutsideCase> {};

TEST_P(QueueWindowStateTest, ARowChangingStateMovesItsSectionAndTheCounts)
{
    const OutsideCase &given = GetParam();
    QueueSections sections(model);
    tell(given.index, given.state, std::string("told"));
    EXPECT_EQ(model.stateAt(given.index), given.state);
    EXPECT_EQ(sections.count(given.group), given.group == QueueGroup::active ? longQueue : 1);
    EXPECT_EQ(model.counts().rows, longQueue);
    EXPECT_EQ(model.activeCount(), given.active);
    EXPECT_EQ(model.attentionCount(), given.attention);
    EXPECT_EQ(model.rowsIn(State::queued), given.state == State::queued ? longQueue : longQueue - 1);
    const QueueRow *told = model.row(ids[static_cast<std::size_t>(given.index)]);
    ASSERT_NE(told, nullptr) << "a row an event told of is whole";
    EXPECT_EQ(told->detail, "told");
    EXPECT_EQ(told->targetPath, to() + "/file-" + std::to_string(given.index));

    // Its progress, and another row's outside the pages kept, reach the overall progress.
    model.handleEvent(model.transferQueues().queues().front(),
                      queueevent::Progress{ids[7000], jobID(), 40, fileBytes});
    EXPECT_EQ(model.keptAt(7000).bytesConfirmed, 40);
    const std::int64_t unfinished = isTerminal(given.state) ? longQueue - 1 : longQueue;
    EXPECT_DOUBLE_EQ(*model.unfinishedProgress(), 40.0 / static_cast<double>(unfinished * fileBytes));
}

INSTANTIATE_TEST_SUITE_P(
    InAndOutOfTheWindow, QueueWindowStateTest,
    testing::Values(OutsideCase{"firstPageFails", 0, State::failed, QueueGroup::attention, 9'999, 1},
                    OutsideCase{"middlePauses", 5'000, State::paused, QueueGroup::waiting, 9'999, 0},
                    OutsideCase{"lastCompletes", 9'999, State::completed, QueueGroup::done, 9'999, 0},
                    OutsideCase{"lastRuns", 9'999, State::transferring, QueueGroup::active, 10'000, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(QueueWindowTest, ARowsSlotKeepsLargeSizesBesideItsState)
{
    constexpr std::int64_t tebibyte = std::int64_t{1} << 40;
    constexpr std::int64_t largest = (std::int64_t{1} << 55) - 1; // what a slot holds
    struct SizeCase {
        std::int64_t total;
        std::int64_t kept;
    };
    tell(7000, State::transferring);
    for (const auto [total, kept] : {SizeCase{5 * tebibyte, 5 * tebibyte}, SizeCase{largest, largest},
                                     SizeCase{std::int64_t{1} << 62, largest}}) {
        model.handleEvent(model.transferQueues().queues().front(),
                          queueevent::Progress{ids[7000], jobID(), 3 * tebibyte, total});
        const QueueRow slot = model.keptAt(7000);
        EXPECT_EQ(slot.bytesConfirmed, 3 * tebibyte);
        EXPECT_EQ(slot.totalBytes, kept);
        EXPECT_EQ(slot.state, State::transferring);
    }
    EXPECT_EQ(model.activeCount(), longQueue);
}

TEST_F(QueueWindowTest, ACancelledJobOfEveryRowIsCountedWholeAndKeptSmall)
{
    QueueSections sections(model);
    model.transferQueues().queues().front()->cancelJob(jobID());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model.rowsIn(State::cancelled) == longQueue; }, queuePatienceMs));
    EXPECT_EQ(sections.count(QueueGroup::done), longQueue);
    EXPECT_EQ(sections.count(QueueGroup::active), 0);
    EXPECT_EQ(model.activeCount(), 0);
    EXPECT_EQ(model.unfinishedProgress(), std::nullopt);
    EXPECT_TRUE(bounded()) << model.rows().size();
    EXPECT_TRUE(arrivingRows(model, to(), "local").empty());
    EXPECT_TRUE(busyLocalPaths(model).empty());
}

TEST_F(QueueWindowTest, TheReadersOfEveryRowAnswerForRowsThatAreNotWhole)
{
    tell(9'998, State::failed);
    tell(9'999, State::transferring);
    const std::vector<QueueRow> arriving = arrivingRows(model, to(), "local");
    ASSERT_EQ(arriving.size(), static_cast<std::size_t>(longQueue - 1)) << "the failed row has arrived";
    EXPECT_EQ(arriving.front().targetPath, to() + "/file-0");
    EXPECT_EQ(arriving[5'000].targetPath, to() + "/file-5000");
    EXPECT_EQ(arriving.back().state, State::transferring) << "the model's state, not the store's";
    EXPECT_TRUE(arrivingRows(model, from(), "local").empty());

    const std::vector<std::string> busy = busyLocalPaths(model);
    ASSERT_EQ(busy.size(), static_cast<std::size_t>(2 * (longQueue - 1)))
        << "source and target, this machine";
    EXPECT_EQ(busy[2 * 5'000], from() + "/file-5000");
    EXPECT_EQ(busy[2 * 5'000 + 1], to() + "/file-5000");

    EXPECT_EQ(model.rowsIn(State::queued), longQueue - 2);
    EXPECT_EQ(model.rowsIn(State::failed), 1);
    EXPECT_EQ(model.attentionCount(), 1);
    EXPECT_DOUBLE_EQ(*model.unfinishedProgress(), 0.0);
}

} // namespace
} // namespace corvane::test
