// The queue panel and a pane's arriving list over a real queue model with a state store in a temporary
// folder: the words of every state, the sections and their order as states change, the header's counts and
// buttons, the byte and destination texts, the explain button with a stand-in assistant, and the arriving
// rows by folder and destination key.

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Queue/QueueRowDelegate.h"
#include "Corvane/Queue/QueueRowText.h"
#include "Corvane/Queue/QueueSections.h"
#include "Corvane/Queue/QueueView.h"
#include "Corvane/Widgets/PromptParts.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Queue/QueueRowsFixture.h"
#include "tests/support/TempFolder.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::test {
namespace {

using State = TransferState;
using Op = TransferOperation;
using Level = VerificationLevel;

// ---- The words of a row ----

struct StateCase {
    const char *name;
    State state;
    Op operation;
    Level verification;
    const char *text;
    QueueGroup group;
    // True for a copy or move that is verifying or finalizing: all bytes are sent, but the
    // destination has not confirmed the file. A removal in the same states sends nothing and
    // expects false.
    bool awaiting;
};

class QueueRowStateTest : public testing::TestWithParam<StateCase> {};

// The row is built by hand, without a model, because its text and confirmation follow from state,
// operation and verification level alone. The section depends on the state alone.
TEST_P(QueueRowStateTest, TextSectionAndConfirmation)
{
    const StateCase &given = GetParam();
    QueueRow row;
    row.state = given.state;
    row.operation = given.operation;
    row.verification = given.verification;
    EXPECT_EQ(row.stateText(), QString::fromUtf8(given.text));
    EXPECT_EQ(queueGroupOf(given.state), given.group);
    EXPECT_EQ(row.isAwaitingConfirmation(), given.awaiting);
}

// Most states have one text whatever the operation. The completed cases show where the other
// fields count: a copy or move reads by its verification level, while a removal reads "removed"
// even when its level is checksumVerified. The case names become part of the test names, so they
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EveryState, QueueRowStateTest,
    testing::Values(
        StateCase{"queued", State::queued, Op::copy, Level::unverified, "queued", QueueGroup::active, false},
        StateCase{"preparing", State::preparing, Op::copy, Level::unverified, "preparing", QueueGroup::active,
                  false},
        StateCase{"transferring", State::transferring, Op::move, Level::unverified, "transferring",
                  QueueGroup::active, false},
        StateCase{"verifying", State::verifying, Op::copy, Level::unverified, "verifying", QueueGroup::active,
                  true},
        StateCase{"finalizingMove", State::finalizing, Op::move, Level::unverified, "finalizing",
                  QueueGroup::active, true},
        StateCase{"verifyingRemoval", State::verifying, Op::removeAtDestination, Level::unverified,
                  "verifying", QueueGroup::active, false},
        StateCase{"finalizingRemoval", State::finalizing, Op::removeAtDestination, Level::unverified,
                  "finalizing", QueueGroup::active, false},
        StateCase{"removingSource", State::removingSource, Op::move, Level::unverified, "removing the source",
                  QueueGroup::active, false},
        StateCase{"removingTarget", State::removingTarget, Op::removeAtDestination, Level::unverified,
                  "deleting at the destination", QueueGroup::active, false},
        StateCase{"completedUnverified", State::completed, Op::copy, Level::unverified, "done, unverified",
                  QueueGroup::done, false},
        StateCase{"completedSizeChecked", State::completed, Op::move, Level::sizeChecked, "size checked",
                  QueueGroup::done, false},
        StateCase{"completedChecksum", State::completed, Op::copy, Level::checksumVerified,
                  "checksum verified", QueueGroup::done, false},
        StateCase{"completedRemovalChecksum", State::completed, Op::removeAtDestination,
                  Level::checksumVerified, "removed", QueueGroup::done, false},
        StateCase{"paused", State::paused, Op::copy, Level::unverified, "paused", QueueGroup::waiting, false},
        StateCase{"waitingForNetwork", State::waitingForNetwork, Op::copy, Level::unverified,
                  "waiting for network", QueueGroup::waiting, false},
        StateCase{"retryScheduled", State::retryScheduled, Op::copy, Level::unverified, "retrying",
                  QueueGroup::waiting, false},
        StateCase{"needsAttention", State::needsAttention, Op::copy, Level::unverified, "needs attention",
                  QueueGroup::attention, false},
        StateCase{"failed", State::failed, Op::copy, Level::unverified, "failed", QueueGroup::attention,
                  false},
        StateCase{"cancelling", State::cancelling, Op::copy, Level::unverified, "cancelling",
                  QueueGroup::active, false},
        StateCase{"cancelled", State::cancelled, Op::copy, Level::unverified, "cancelled", QueueGroup::done,
                  false}),
    [](const auto &info) { return std::string(info.param.name); });

// Walks the enumeration itself and not the table above, so a state that was added without a text
// or a section is caught even when nobody wrote a case for it.
TEST(QueueRowStateTest, EveryStateHasOneTextAndOneSection)
{
    for (const State state : allCases<State>()) {
        QueueRow row;
        row.state = state;
        EXPECT_FALSE(row.stateText().isEmpty()) << toString(state);
        EXPECT_TRUE(std::ranges::find(allQueueGroups, queueGroupOf(state)) != allQueueGroups.end());
    }
}

// One row with the two texts made from it. The panel leaves the bytes out for rows that are not
// running, while the arriving list's text is filled in for each case here.
struct BytesCase {
    const char *name;
    State state;
    std::int64_t confirmed;
    std::optional<std::int64_t> total;
    const char *panel;   // the queue panel's byte text
    const char *arrival; // the arriving list's
};

class QueueRowBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(QueueRowBytesTest, PanelAndArrivingTexts)
{
    QueueRow row;
    row.state = GetParam().state;
    row.bytesConfirmed = GetParam().confirmed;
    row.totalBytes = GetParam().total;
    EXPECT_EQ(QueueRowText::panelBytes(row), QString::fromUtf8(GetParam().panel));
    EXPECT_EQ(ArrivingList::progressText(row), QString::fromUtf8(GetParam().arrival));
}

// Sizes use decimal units: 1'500'000 bytes read "1.5 MB", 2'250'000'000 read "2.25 GB", and 4096
// is rounded to "4 KB". Without a total the "of" part is dropped, zero is spelled out as "Zero
// bytes", and a single byte takes the singular.
INSTANTIATE_TEST_SUITE_P(
    Rows, QueueRowBytesTest,
    testing::Values(BytesCase{"runningWithTotal", State::transferring, 1'500'000, 3'000'000, "1.5 MB of 3 MB",
                              "1.5 MB of 3 MB"},
                    BytesCase{"runningWithoutTotal", State::transferring, 2'250'000'000, std::nullopt,
                              "2.25 GB", "2.25 GB"},
                    BytesCase{"notStarted", State::queued, 0, 4096, "", "Zero bytes of 4 KB"},
                    BytesCase{"notStartedNoTotal", State::queued, 0, std::nullopt, "", "Zero bytes"},
                    BytesCase{"finished", State::completed, 4096, 4096, "", "4 KB of 4 KB"},
                    BytesCase{"failedMidway", State::failed, 100, 4096, "", "100 bytes of 4 KB"},
                    BytesCase{"cancelled", State::cancelled, 1, 2, "", "1 byte of 2 bytes"}),
    [](const auto &info) { return std::string(info.param.name); });

// The file name is cut off and its folder kept. A file directly under the root keeps "/", and a
// path without any slash leaves nothing after the arrow and its space.
TEST(QueueRowTextTest, DestinationLineShowsTheTargetsFolder)
{
    EXPECT_EQ(QueueRowText::destinationLine("/srv/www/index.html"), QStringLiteral("→ /srv/www"));
    EXPECT_EQ(QueueRowText::destinationLine("/index.html"), QStringLiteral("→ /"));
    EXPECT_EQ(QueueRowText::destinationLine("index.html"), QStringLiteral("→ "));
}

// The label joins its parts with commas and leaves out those that do not apply. The same row is
// changed step by step to show each part come and go.
TEST(QueueRowTextTest, AccessibleLabelJoinsNameStateSentenceAndDetail)
{
    QueueRow row;
    row.sourcePath = "/home/a/report.pdf";
    row.state = State::verifying;
    EXPECT_EQ(
        QueueRowText::accessibleLabel(row),
        QStringLiteral("report.pdf, verifying, All bytes sent. Not done until the destination confirms the "
                       "file."));
    // Leaving the verifying state drops the sentence about confirmation, and the detail takes the
    // place after the state.
    row.state = State::failed;
    row.detail = "Permission denied";
    EXPECT_EQ(QueueRowText::accessibleLabel(row), QStringLiteral("report.pdf, failed, Permission denied"));
    row.operation = Op::removeAtDestination;
    row.state = State::finalizing;
    // The detail is cleared because it would otherwise still be joined on. What remains shows that
    // a finalizing removal gets no sentence about bytes sent.
    row.detail.reset();
    EXPECT_EQ(QueueRowText::accessibleLabel(row), QStringLiteral("report.pdf, finalizing"));
}

// ---- The panel over a real queue model ----

class QueueViewTest : public testing::Test {
protected:
    // The titles of the list's rows, a header as "# title count", a row as its file name.
    QStringList shown(const QueueSections &sections) const
    {
        // Flattens headers and rows into one list of strings, so that a single comparison covers
        // the order of the sections, their counts and the rows in them.
        QStringList lines;
        for (int row = 0; row < sections.rowCount(); ++row) {
            const QModelIndex index = sections.index(row);
            if (index.data(QueueSections::isHeaderRole).toBool())
                lines << QStringLiteral("# %1 %2").arg(
                    index.data().toString(), index.data(QueueSections::sectionCountRole).toString());
            else
                lines << index.data().toString();
        }
        return lines;
    }

    // Each call stores a job of its own from "from" to "to" and returns after the rows were
    // refreshed, so the calls add up within one test. The files themselves are not created.
    bool fill(const std::vector<FixtureItem> &items, Op operation = Op::copy,
              std::vector<Uuid> *ids = nullptr)
    {
        return enqueueFixture(model, (folder / "from").string(), (folder / "to").string(), items, operation,
                              ids);
    }

    // The order of the members matters, since they are destroyed in reverse: the model goes before
    // the interaction center it points to, the store before the folder that holds its database,
    // and the application last.
    TestApplication application;
    TempFolder folder;
    // Shared, so that a test can open a second model on the same store and see what a restart
    // would find.
    std::shared_ptr<SQLiteStateStore> store = std::make_shared<SQLiteStateStore>(folder / "corvane.sqlite");
    InteractionCenter center;
    QueueModel model{store, &center, [] { return true; }};
};

TEST_F(QueueViewTest, SectionsComeInOrderWithRowsInModelOrderAndFollowStateChanges)
{
    QueueSections sections(model);
    // Watches the model's signals and structure through all the changes below. In this mode it
    // logs an inconsistency as a warning and does not fail the test by itself.
    QAbstractItemModelTester tester(&sections, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(sections.rowCount(), 0);

    std::vector<Uuid> ids;
    ASSERT_TRUE(fill({{"a-done", State::completed, 10, 10},
                      {"b-queued", State::queued, 0, 10},
                      {"c-paused", State::paused, 5, 10},
                      {"d-failed", State::failed, 1, 10},
                      {"e-network", State::waitingForNetwork, 0, 10},
                      {"f-cancelling", State::cancelling, 0, 10},
                      {"g-attention", State::needsAttention, 0, 10},
                      {"h-cancelled", State::cancelled, 0, 10},
                      {"i-verifying", State::verifying, 10, 10}},
                     Op::copy, &ids));
    // The items were given in alphabetical order, so each section must list its rows
    // alphabetically too. A cancelling row still counts as active, while one waiting for the
    // network is listed under "Waiting".
    EXPECT_EQ(shown(sections),
              QStringList({"# Needs attention 2", "d-failed", "g-attention", "# Active 3", "b-queued",
                           "f-cancelling", "i-verifying", "# Waiting 2", "c-paused", "e-network",
                           "# Finished 2", "a-done", "h-cancelled"}));

    // Rows appended by a refresh join the ends of their sections; an empty section stays absent.
    ASSERT_TRUE(fill({{"j-retry", State::retryScheduled, 0, 10}, {"k-queued", State::queued, 0, 10}}));
    EXPECT_EQ(shown(sections).mid(3, 5),
              QStringList({"# Active 4", "b-queued", "f-cancelling", "i-verifying", "k-queued"}));
    // The two earlier rows, c-paused and e-network, and the new j-retry.
    EXPECT_EQ(sections.count(QueueGroup::waiting), 3);

    // Cancelling the first job moves its unfinished rows, one state change at a time, into "Finished"; the
    // sections they leave empty go with their headers, and every row stays where a regrouping would put it.
    model.transferQueues().queues().front()->cancelJob(model.row(ids[0])->jobID);
    // Cancelling goes on while the event loop runs, so the test waits for the rows of the first
    // job to leave both sections. It does not ask for "Finished", because d-failed stays under
    // "Needs attention".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::ranges::all_of(ids, [&](const Uuid &id) {
                return queueGroupOf(model.row(id)->state) != QueueGroup::active &&
                       queueGroupOf(model.row(id)->state) != QueueGroup::waiting;
            });
        },
        queuePatienceMs));
    // The sections that followed each single change must equal ones grouped from scratch over the
    // same model.
    EXPECT_EQ(shown(sections), shown(QueueSections(model)));
    EXPECT_EQ(shown(sections).mid(0, 4),
              QStringList({"# Needs attention 1", "d-failed", "# Active 1", "k-queued"}))
        << "a failed row stays failed; a row needing attention is cancelled";
    // Headers have no row in the model and give a negative source row. For the others the two
    // mappings must undo each other, which would break if the positions were not updated when a
    // section disappears.
    for (int row = 0; row < sections.rowCount(); ++row) {
        if (const int source = sections.sourceRow(row); source >= 0) {
            EXPECT_EQ(sections.rowOf(source), row);
        }
    }
}

TEST_F(QueueViewTest, HeaderCountsAndButtonsFollowTheRows)
{
    bool collapsed = false;
    // The options are the collapse callback, the maker of the assistant and the opener of the
    // explanation. The maker returns null here, so this view works without an assistant.
    QueueView view(model, QueueView::Options{[&] { collapsed = true; }, [] { return nullptr; }, {}});
    EXPECT_EQ(view.emptyLabel()->text(), QStringLiteral("Nothing queued"));
    // The panel is a stack of two pages, the empty label and the list, and the current page tells
    // which of them the user sees.
    EXPECT_EQ(view.findChild<QStackedWidget *>()->currentWidget(), view.emptyLabel());
    for (QToolButton *button :
         {view.pauseButton(), view.resumeButton(), view.retryButton(), view.cancelButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(view.activeLabel()->text(), QStringLiteral("0 active"));
    EXPECT_EQ(view.attentionLabel()->text(), QStringLiteral("0"));
    EXPECT_NE(view.attentionLabel()->palette().color(QPalette::WindowText), PromptParts::warningColor);
    ASSERT_NE(view.hideButton(), nullptr);
    EXPECT_EQ(view.hideButton()->accessibleName(), QStringLiteral("Hide the queue"));
    view.hideButton()->click();
    EXPECT_TRUE(collapsed);

    // Paused rows only: nothing active, so Pause is off; Resume and Cancel act on them.
    ASSERT_TRUE(fill({{"p1", State::paused}, {"p2", State::paused}}));
    EXPECT_EQ(view.findChild<QStackedWidget *>()->currentWidget(), view.list());
    EXPECT_EQ(view.activeLabel()->text(), QStringLiteral("0 active"));
    EXPECT_FALSE(view.pauseButton()->isEnabled());
    EXPECT_TRUE(view.resumeButton()->isEnabled());
    EXPECT_TRUE(view.cancelButton()->isEnabled());
    EXPECT_FALSE(view.retryButton()->isEnabled());

    // A row waiting for the network counts as active (though it is listed under "Waiting"); a failed one
    // turns the attention count orange and enables Retry failed.
    ASSERT_TRUE(fill({{"w", State::waitingForNetwork}, {"f", State::failed}}));
    EXPECT_EQ(view.activeLabel()->text(), QStringLiteral("1 active"));
    EXPECT_TRUE(view.pauseButton()->isEnabled());
    EXPECT_EQ(view.attentionLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(view.attentionLabel()->accessibleName(), QStringLiteral("1 needing attention"));
    EXPECT_EQ(view.attentionLabel()->palette().color(QPalette::WindowText), PromptParts::warningColor);
    EXPECT_TRUE(view.retryButton()->isEnabled());
    // Both paused rows and the one waiting for the network. The header says "1 active" at the same
    // moment, because it counts by what can be paused and not by section.
    EXPECT_EQ(view.sections().count(QueueGroup::waiting), 3);

    // Resume through the button reaches the paused rows of the model.
    view.resumeButton()->click();
    // The test asks that no row is paused any more and not what became of them: no source file
    // exists, so the resumed copies are free to fail.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::ranges::none_of(model.rows(),
                                        [](const QueueRow &row) { return row.state == State::paused; });
        },
        queuePatienceMs));
}

TEST_F(QueueViewTest, ResumeAndCancelOnlyWithSomethingToActOn)
{
    QueueView view(model, QueueView::Options{{}, [] { return nullptr; }, {}});
    // Finished, cancelled and failed rows: nothing under way, nothing to cancel or resume; only a retry.
    ASSERT_TRUE(fill({{"done", State::completed}, {"stopped", State::cancelled}, {"broken", State::failed}}));
    // The buttons follow different counts: Resume needs a paused row, Pause an active one, Cancel
    // a row that can still be stopped, and Retry a failed one. These three rows satisfy the last
    // condition alone.
    EXPECT_FALSE(view.resumeButton()->isEnabled());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
    EXPECT_FALSE(view.pauseButton()->isEnabled());
    EXPECT_TRUE(view.retryButton()->isEnabled());

    // A row that needs attention can be cancelled, but there is nothing to resume.
    ASSERT_TRUE(fill({{"asked", State::needsAttention}}));
    EXPECT_FALSE(view.resumeButton()->isEnabled());
    EXPECT_TRUE(view.cancelButton()->isEnabled());

    // Cancelling it leaves nothing to cancel again.
    view.cancelButton()->click();
    // Waits on the button and not on the row, so the whole way from the changed state through the
    // counts to the header is covered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.cancelButton()->isEnabled(); }, queuePatienceMs));
    EXPECT_EQ(model.rowsIn(State::needsAttention), 0);

    // A paused row: both.
    ASSERT_TRUE(fill({{"held", State::paused}}));
    EXPECT_TRUE(view.resumeButton()->isEnabled());
    EXPECT_TRUE(view.cancelButton()->isEnabled());
}

// A skipped file ends in the cancelled state but must read "skipped", and that difference has to
// survive in the store. The request goes through a real run, because the conflict policy takes
// effect there and not in the fixture's stored rows.
TEST_F(QueueViewTest, ASkippedCopyReadsSkippedAlsoAfterARestart)
{
    std::filesystem::create_directories(folder / "from");
    std::filesystem::create_directories(folder / "to");
    // Both files exist under the same name, which is the conflict. Each stream is a temporary and
    // closes at the end of its statement, so the contents are on disk before the request is made.
    std::ofstream(folder / "from" / "a.txt") << "new";
    std::ofstream(folder / "to" / "a.txt") << "old";
    TransferRequest request{
        {(folder / "from" / "a.txt").string()},
        Op::copy,
        {QueueSide::thisMachine(), QueueSide::thisMachine(), (folder / "to").string(), ConflictPolicy::skip},
        {}};
    model.jobs().enqueueTransfer(std::move(request));
    // Returns a copy of the first cancelled row, so the result does not depend on the model's rows
    // staying where they are. With a single item in the request there is no doubt which row is
    // meant.
    const auto skippedRow = [](const QueueModel &queue) -> std::optional<QueueRow> {
        for (const QueueRow &row : queue.rows())
            if (row.state == State::cancelled)
                return row;
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return skippedRow(model).has_value(); }, queuePatienceMs));
    EXPECT_EQ(skippedRow(model)->stateText(), QStringLiteral("skipped"));
    QueueSections sections(model);
    // Position 0 is the "Finished" header, so the row is at 1. Its shown text has three lines: the
    // name, the destination, and the state with its reason.
    EXPECT_EQ(sections.index(1).data(QueueSections::shownTextRole).toString(),
              QStringLiteral("a.txt\n→ %1\nskipped: you chose to keep the file there")
                  .arg(QString::fromStdString((folder / "to").string())));

    // The next start finds it in the history the store keeps, skipped still.
    QueueModel restarted{store, &center, [] { return true; }};
    bool restored = false;
    restarted.restore().restoreJobs([&] { restored = true; });
    // Asks for both the callback and the row, without assuming which of them comes first.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return restored && skippedRow(restarted).has_value(); }, queuePatienceMs));
    EXPECT_EQ(skippedRow(restarted)->stateText(), QStringLiteral("skipped"));
}

TEST_F(QueueViewTest, WithoutCollapseTheHeaderBeginsWithTheTitle)
{
    // An empty collapse callback means there is nothing to hide, so the button is not created at
    // all and its accessor returns null.
    QueueView view(model, QueueView::Options{{}, [] { return nullptr; }, {}});
    EXPECT_EQ(view.hideButton(), nullptr);
}

TEST_F(QueueViewTest, ExplainButtonOnlyForFailuresWithADetailAndAnAssistant)
{
    // Count how often the assistant is made and how often an explanation is opened. The first must
    // stay at one while the second grows with each opening.
    int made = 0;
    int opened = 0;
    std::vector<FailureReport> reports;
    QueueView::Options options{{},
                               [&] {
                                   ++made;
                                   return std::make_unique<FakeAssistant>();
                               },
                               [&](std::shared_ptr<const TextAssistant>, const FailureReport &report) {
                                   ++opened;
                                   reports.push_back(report);
                                   return new QLabel(QString::fromStdString(report.detail));
                               }};
    QueueView view(model, options);
    view.resize(900, 180);
    view.show();
    // This job comes first, so its row is row 0 of the model. The rows stored below become 1, a
    // failure without a detail, and 2, a running copy.
    const std::optional<Uuid> failing = runFailingCopy(model, folder / "from", folder / "to", "gone.txt");
    ASSERT_TRUE(failing.has_value());
    // The failed state alone is not enough for this test: the detail is waited for separately,
    // because the explanation is offered on account of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.row(*failing)->detail.has_value(); }, queuePatienceMs));
    ASSERT_TRUE(fill({{"quiet-failure", State::failed}, {"running", State::transferring, 5, 10}}));

    // Taken after the last rows were added and used until the end of the test, so nothing may be
    // enqueued in between that could move the row it refers to.
    const QueueRow &withDetail = *model.row(*failing);
    EXPECT_TRUE(view.offersExplanation(withDetail));
    for (const QueueRow &row : model.rows()) {
        if (row.id != *failing) {
            EXPECT_FALSE(view.offersExplanation(row)) << row.sourcePath;
        }
    }
    EXPECT_EQ(made, 1) << "the assistant is made once";

    // Translates the model's row 0 into its place in the list, where the section header comes
    // first and shifts it to 1.
    const int shownAt = view.sections().rowOf(0);
    view.showDetails(shownAt, QueueView::DetailsAt::explainButton);
    ASSERT_NE(view.explanationPopover(), nullptr);
    EXPECT_EQ(opened, 1);
    view.explanationPopover()->close();
    // Closing does not clear the popover at once; it is gone after the event loop has run. Opening
    // again before that would mix the old popover with the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.explanationPopover() == nullptr; }, 5000));
    view.showDetails(shownAt, QueueView::DetailsAt::explainButton);
    EXPECT_EQ(opened, 2) << "every opening asks again";
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].operation, "copy");
    // Compared with the row's own state and not with a fixed word, because runFailingCopy also
    // accepts a row that needs attention.
    EXPECT_EQ(reports[0].state, std::string(toString(withDetail.state)));
    EXPECT_EQ(reports[0].detail, *withDetail.detail);
    EXPECT_FALSE(reports[0].protocolName.has_value());

    // From the keyboard: Enter on the failed row opens its details with the explanation; on a running row
    // (no details), nothing.
    view.explanationPopover()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.explanationPopover() == nullptr; }, 5000));
    view.list()->setCurrentIndex(view.sections().index(shownAt));
    QTest::keyClick(view.list(), Qt::Key_Return);
    EXPECT_EQ(opened, 3);
    ASSERT_NE(view.explanationPopover(), nullptr);
    view.explanationPopover()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.explanationPopover() == nullptr; }, 5000));
    // Model row 2 is the running copy. It comes after the section with both failures and the
    // "Active" header, so its place in the list is looked up and not assumed.
    view.list()->setCurrentIndex(view.sections().index(view.sections().rowOf(2)));
    QTest::keyClick(view.list(), Qt::Key_Return);
    EXPECT_EQ(opened, 3) << "the running row has no details";
    EXPECT_EQ(view.explanationPopover(), nullptr);

    // The explanation callback is given but the maker returns null, so it is the lack of an
    // assistant that withdraws the offer, even for a failure with a detail.
    QueueView without(model, QueueView::Options{{}, [] { return nullptr; }, options.explanation});
    EXPECT_FALSE(without.offersExplanation(withDetail));
}

TEST_F(QueueViewTest, RowsSpeakTheirLabel)
{
    // Finalizing a copy is one of the states that await confirmation, so the spoken label has to
    // include the sentence as well as the state.
    ASSERT_TRUE(fill({{"report.pdf", State::finalizing, 10, 10}}));
    QueueSections sections(model);
    EXPECT_EQ(
        sections.index(1).data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("report.pdf, finalizing, All bytes sent. Not done until the destination confirms "
                       "the file."));
}

TEST_F(QueueViewTest, ArrivingRowsByFolderAndDestinationKey)
{
    const std::string to = (folder / "to").string();
    // Of these four rows the first two are still arriving; the completed and the failed one must
    // stay out of the list.
    ASSERT_TRUE(fill({{"one", State::transferring, 5, 10},
                      {"two", State::verifying, 10, 10},
                      {"three", State::completed, 10, 10},
                      {"four", State::failed}}));
    // Two more rows that must not appear: one goes to a subfolder, since the folder has to match
    // exactly, and one is a removal, which brings no file.
    ASSERT_TRUE(enqueueFixture(model, (folder / "from").string(), to + "/sub", {{"deeper", State::queued}}));
    ASSERT_TRUE(fill({{"removed", State::removingTarget}}, Op::removeAtDestination));

    QWidget pane;
    // The pane is the parent and deletes the list. The pane is not shown, so the test asks
    // isHidden, which tells whether the list itself is hidden; isVisible would be false in either
    // case.
    auto &list = *new ArrivingList(model, &pane);
    EXPECT_TRUE(list.isHidden());
    list.follow(to, "local");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.rows().size() == 2u; }, queuePatienceMs));
    EXPECT_EQ(list.rows()[0].sourcePath, (folder / "from" / "one").string());
    EXPECT_EQ(list.rows()[1].sourcePath, (folder / "from" / "two").string());
    EXPECT_FALSE(list.isHidden());
    // The tooltip is the plain state text while bytes are moving and the confirmation sentence
    // once the row is verifying.
    EXPECT_EQ(ArrivingList::toolTip(list.rows()[0]), QStringLiteral("transferring"));
    EXPECT_EQ(ArrivingList::toolTip(list.rows()[1]),
              QStringLiteral("All bytes sent. Not done until the destination confirms the file."));

    // The key tells this computer from a server. A random id stands for some server, so the same
    // path no longer matches the local rows.
    list.follow(to, Uuid::random().toString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.rows().empty(); }, queuePatienceMs))
        << "the same folder on a server";
    EXPECT_TRUE(list.isHidden());
    // Without a key there is nothing to match, and the list must be empty as soon as the call
    // returns, so no wait is used.
    list.follow(to, std::nullopt);
    EXPECT_TRUE(list.rows().empty());

    // A row that finishes leaves the list without a rescan of its own.
    list.follow(to, "local");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.rows().empty(); }, queuePatienceMs));
    // Both listed rows belong to the job of the first fill, so cancelling that one job is enough
    // to empty the list and hide it again.
    model.transferQueues().queues().front()->cancelJob(list.rows()[0].jobID);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.rows().empty(); }, queuePatienceMs));
    EXPECT_TRUE(list.isHidden());
}

} // namespace
} // namespace corvane::test
