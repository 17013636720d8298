/*
 * Checks SearchModel from the reading of its size limits to the summary a finished search leaves.
 * Most tests make files in a temporary folder, give the model a query, run it to its end and
 * compare the paths found and the status text. Special services refuse folders, list thousands of
 * files or hold an open. The held open lets a test stop, restart, refill or drop the model while a
 * run is surely under way; the test then releases it and lets late deliveries arrive before its
 * last checks. Held opens must be released before the thread pool is waited for, or that wait
 * would not end.
 */
#include "Corvane/FileTools/SearchModel.h"

#include "TransferCore/Assistant/TextAssistantError.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/Corvane/FileTools/SearchTestSupport.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using SizeText = SearchModel::SizeText;

// -- Size texts --

struct SizeCase {
    const char *name;
    const char *text;
    // The first value tells whether the text can be used, the second holds the number of bytes if
    // there is one.
    SizeText expected;
};

class SearchSizeTextTest : public testing::TestWithParam<SizeCase> {};

TEST_P(SearchSizeTextTest, ReadsOnlyWholeNumbersOfBytes)
{
    // The conversion must be from UTF-8, since one case holds digits outside ASCII.
    EXPECT_EQ(SearchModel::sizeText(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Stands for a text that is refused, unlike an empty one, which is a valid way to set no limit.
constexpr SizeText invalid{false, std::nullopt};

// Only spaces and tabs are trimmed, and only at the ends, so a leading line break or an inner
// space spoils the number. Both ends of the 64-bit range are read exactly; one step beyond either
// is refused rather than wrapped or cut to the limit.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchSizeTextTest,
    testing::Values(SizeCase{"Empty", "", {}}, SizeCase{"OnlySpacesAndTabs", " \t ", {}},
                    SizeCase{"SpacesAround", "  1024 \t", {true, 1024}}, SizeCase{"Plus", "+5", {true, 5}},
                    SizeCase{"Minus", "-3", {true, -3}}, SizeCase{"Megabytes", "10 MB", invalid},
                    SizeCase{"Exponent", "1e6", invalid}, SizeCase{"GroupingComma", "10,000", invalid},
                    SizeCase{"Fraction", "1.5", invalid}, SizeCase{"SignAlone", "+", invalid},
                    SizeCase{"TwoSigns", "+-1", invalid}, SizeCase{"InnerSpace", "10 485760", invalid},
                    SizeCase{"LineBreakIsNotTrimmed", "\n5", invalid},
                    SizeCase{"FullWidthDigits", "\xef\xbc\x91\xef\xbc\x92", invalid},
                    SizeCase{"Largest", "9223372036854775807", {true, INT64_MAX}},
                    SizeCase{"TooLarge", "9223372036854775808", invalid},
                    SizeCase{"Smallest", "-9223372036854775808", {true, INT64_MIN}},
                    SizeCase{"TooSmall", "-9223372036854775809", invalid}),
    [](const testing::TestParamInfo<SizeCase> &info) { return std::string(info.param.name); });

// -- Runs on the local disk --

class SearchModelTest : public test::SearchFolderTest {};

TEST_F(SearchModelTest, FindsWhatFindAndGrepFindWithTheSameTests)
{
    // Most of the files that must not be found fail a single test: "small.txt" has 50 bytes
    // against a minimum of 100, "large.txt" 6000 against a maximum of 5000, and "B.TXT" passes the
    // name mask but holds the word in capitals.
    makeSizedFile("a.txt", 200, 1, "a needle here\n");
    makeSizedFile("B.TXT", 300, 2, "NEEDLE in capitals\n");
    makeSizedFile("b.txt", 300, 2, "no match in this one\n");
    makeSizedFile("small.txt", 50, 1, "needle\n");
    makeSizedFile("large.txt", 6000, 1, "needle\n");
    makeSizedFile("old.txt", 200, 40, "needle\n");
    makeSizedFile("skip-me.txt", 200, 1, "needle\n");
    makeSizedFile("notes.md", 200, 1, "needle\n");
    makeSizedFile("deep/er/inside.txt", 1000, 3, "xx needle xx\n");
    makeSizedFile("deep/.hidden.txt", 1000, 3, "needle\n");
    makeSizedFile("deep/er/without.txt", 1000, 3, "nothing\n");
    // The word fills the last 7 of 4000 bytes together with its line break, so a search that
    // stopped short of the end would miss it.
    makeSizedFile("deep/edge.txt", 4000, 3, std::string(4000 - 7, 'y') + "needle\n");

    SearchModel model(*pane);
    SearchQuery query;
    query.nameMask = "*.txt";
    query.excludeMask = "skip*";
    query.modifiedAfter = currentDate() - std::chrono::days(10);
    query.containing = "needle";
    query.contentOptions.isCaseSensitive = true;
    model.setQuery(query);
    model.setMinimumSizeText("100");
    model.setMaximumSizeText(" 5000 ");
    runToEnd(model);

    // find takes the moment as seconds since the epoch after "@".
    const auto since =
        std::chrono::duration_cast<std::chrono::seconds>(query.modifiedAfter->time_since_epoch()).count();
    // Both size limits include their own value: "+99c" means 100 bytes or more and "-5001c" means
    // 5000 or fewer. The names pass between the tools separated by NUL, so no character in a name
    // can split it.
    const std::set<std::string> expected =
        shellFound("find . -type f -iname '*.txt' ! -iname 'skip*' -size +99c -size -5001c -newermt @" +
                   std::to_string(since) + " -print0 | xargs -0 grep -lF needle");
    EXPECT_EQ(found(model), expected);
    // The written list guards the comparison above, which would also hold if the model and the
    // tools both found nothing.
    EXPECT_EQ(expected,
              (std::set<std::string>{"a.txt", "deep/er/inside.txt", "deep/.hidden.txt", "deep/edge.txt"}));
    EXPECT_EQ(model.status(), "4 results.");
    EXPECT_EQ(model.query(), query) << "the size texts bound only the run";
}

TEST_F(SearchModelTest, EmptySizeTextsBoundNothingEvenAfterTheAssistantSetBounds)
{
    makeSizedFile("tiny.txt", 3, 1);
    makeSizedFile("big.txt", 5000, 1);
    SearchModel model(*pane);
    SearchDraft draft;
    draft.minimumSize = 1;
    draft.sizeUnit = SearchDraft::SizeUnit::kilobytes;
    model.applyDraft(draft, currentDate());
    // The draft's 1 kilobyte becomes 1000 bytes, both in the text field and in the query.
    EXPECT_EQ(model.minimumSizeText(), "1000");
    EXPECT_EQ(model.query().minimumSize, 1000);
    // The emptied text must win over the 1000 still set by the draft; otherwise "tiny.txt" with
    // its 3 bytes would be left out.
    model.setMinimumSizeText("");
    runToEnd(model);
    EXPECT_EQ(found(model), (std::set<std::string>{"big.txt", "tiny.txt"}));
}

TEST_F(SearchModelTest, ARefusedSizeTextStopsTheRunningSearchAndStartsNothing)
{
    makeFile("held.txt", "needle");
    auto held = std::make_shared<test::HeldReadService>();
    PaneModel heldPane("Held", held, folder.path().string(), *defaults);
    SearchModel model(heldPane);
    SearchQuery query;
    query.containing = "needle";
    model.setQuery(query);
    held->hold(path("held.txt"));
    model.start();
    // The first run now waits inside an open, so the second start meets a search that is truly
    // running.
    ASSERT_TRUE(held->awaitHeld());

    model.setMinimumSizeText("1 KB");
    // This start is refused for its size text, yet it still ends the run before it.
    model.start();
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(model.status(), "A size limit is a whole number of bytes, such as 10485760.");
    held->releaseAll();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model.status(), "A size limit is a whole number of bytes, such as 10485760.")
        << "the refusal stays: the stopped run's late ending does not replace it";
}

// Unreadable folders, files not searched inside and the limits, each with the summary it ends with.
TEST_F(SearchModelTest, SummaryJoinsTheEndingWithTheFolderAndFileCounts)
{
    makeFile("one.txt", "needle");
    makeFile("two.txt", "needle");
    makeFile("three.txt", "a needle");
    makeFile("none.txt", "hay");
    // The length is given because the NUL would otherwise end the string. That byte makes the file
    // count as binary, so it is the one file not searched inside.
    makeFile("binary.bin", std::string("needle\0", 7));
    makeFile("closed/a.txt", "needle");
    makeFile("shut/b.txt", "needle");
    auto refusing =
        std::make_shared<test::RefusingFoldersService>(std::set<std::string>{path("closed"), path("shut")});
    PaneModel refusingPane("Refusing", refusing, folder.path().string(), *defaults);
    SearchModel model(refusingPane);
    SearchQuery query;
    query.containing = "needle";
    model.setQuery(query);
    runToEnd(model);
    EXPECT_EQ(found(model), (std::set<std::string>{"one.txt", "two.txt", "three.txt"}));
    // Files in the refused folders are not counted here, since the walk never learns of them, and
    // "none.txt" was searched without a match.
    EXPECT_EQ(model.skipped(), 1);
    EXPECT_EQ(model.status(), "3 results. 2 folders could not be read. 1 file was not searched inside.");
}

TEST_F(SearchModelTest, TheEntryLimitEndsTheWalkWithTwentyThousandResults)
{
    auto many = std::make_shared<test::ManyFilesService>(25'000);
    // No query is set, so each file listed is a result and the limit is reached after 20000 of the
    // 25000.
    PaneModel manyPane("Many", many, "/many", *defaults);
    SearchModel model(manyPane);
    QSignalSpy changes(&model, &SearchModel::changed);
    runToEnd(model);
    EXPECT_EQ(model.results().size(), 20'000u);
    EXPECT_EQ(model.status(), "Stopped at the limit with 20000 results. Narrow the search.");
    // The signal carries the changed field as its first argument; signals for other fields, such
    // as the status, are not counted.
    const auto resultChanges = std::ranges::count_if(changes, [](const QList<QVariant> &arguments) {
        return arguments.at(0).value<SearchModel::Field>() == SearchModel::Field::results;
    });
    EXPECT_LT(resultChanges, 20'000) << "results arrive in batches";
}

TEST_F(SearchModelTest, FoldersBelowSixteenLevelsAreNotRead)
{
    std::string deep;
    for (int level = 1; level <= 17; ++level) {
        // The path grows by one folder each round, "d1/", then "d1/d2/", with one file at each
        // level. That makes 17 files, of which the one in the seventeenth folder stays unread. The
        // folders themselves are not results.
        deep += "d" + std::to_string(level) + "/";
        makeFile(deep + "f.txt", "x");
    }
    SearchModel model(*pane);
    runToEnd(model);
    EXPECT_EQ(model.results().size(), 16u) << "levels 1 to 16 listed, level 17 not";
    EXPECT_EQ(model.status(), "16 results, stopped at the depth limit — deeper folders were not read.");
}

// -- Stopping and starting again --

class SearchStopTest : public test::SearchFolderTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the folder and the defaults used below are its to prepare.
        SearchFolderTest::SetUp();
        makeFile("held.txt", "needle");
        makeFile("sub/first.txt", "needle");
        held = std::make_shared<test::HeldReadService>();
        heldPane = std::make_unique<PaneModel>("Held", held, folder.path().string(), *defaults);
        model = std::make_unique<SearchModel>(*heldPane);
        SearchQuery query;
        query.containing = "needle";
        model->setQuery(query);
        // Held before any start, so a run that looks inside files is sure to stop at this one.
        held->hold(path("held.txt"));
    }
    void TearDown() override
    {
        // The order matters: the release lets the worker go on, dropping the model ends its run,
        // and the wait keeps the pane and the folder in place until no thread uses them.
        held->releaseAll();
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Lets the held read go and every late delivery of the run arrive.
    void releaseAndSettle()
    {
        held->releaseAll();
        QThreadPool::globalInstance()->waitForDone();
        // Work posted by the finished threads is delivered here, so that a check afterwards sees
        // its effect, if it has one.
        QCoreApplication::sendPostedEvents();
    }

    std::shared_ptr<test::HeldReadService> held;
    std::unique_ptr<PaneModel> heldPane;
    // Declared after the pane it was made from, so it is also destroyed before it.
    std::unique_ptr<SearchModel> model;
};

TEST_F(SearchStopTest, StoppingDropsTheFileBeingSearchedAndSaysHowManyWereFound)
{
    model->start();
    ASSERT_TRUE(held->awaitHeld());
    // A copy, because the model's own list could still change. Whether "sub/first.txt" is already
    // in it depends on the walk, so the expected status is built from its size.
    const std::vector<TreeWalk::Found> before = model->results();
    model->stop();
    EXPECT_FALSE(model->isSearching());
    releaseAndSettle();
    // The final text may come later than stop() itself, so the test waits for the status to
    // change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() != "Searching…"; }, 5000));
    EXPECT_EQ(model->results(), before) << "the held file matched, but after the stop";
    EXPECT_EQ(model->status(),
              QStringLiteral("Stopped after %1 result%2. This is part of the answer, not all of it.")
                  .arg(before.size())
                  .arg(before.size() == 1 ? "" : "s"));
    EXPECT_EQ(model->skipped(), 0) << "a stopped search is no file left unsearched";
}

TEST_F(SearchStopTest, AStartWhileTheOldRunWindsDownNeverShowsTheOldRunsResultsOrStatus)
{
    model->start();
    ASSERT_TRUE(held->awaitHeld());
    SearchQuery names;
    // A query by name alone opens no file, so this run can finish while the old one is still held.
    names.nameMask = "first*";
    model->setQuery(names);
    runToEnd(*model);
    ASSERT_EQ(found(*model), (std::set<std::string>{"sub/first.txt"}));
    ASSERT_EQ(model->status(), "1 result.");

    // The spy begins after the new run has ended, so any signal it catches would come from the old
    // one.
    QSignalSpy changes(model.get(), &SearchModel::changed);
    releaseAndSettle();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(found(*model), (std::set<std::string>{"sub/first.txt"}));
    EXPECT_EQ(model->status(), "1 result.");
}

TEST_F(SearchStopTest, DroppingTheModelEndsItsRun)
{
    model->start();
    ASSERT_TRUE(held->awaitHeld());
    model.reset();
    // There is nothing left to ask for a result; a run that did not end would keep the wait for
    // the pool from returning.
    releaseAndSettle(); // returns only once the run has ended
}

// -- The form --

struct WarningCase {
    const char *name;
    const char *containing;
    // Set as a flag on the pane; the files stay on the local disk, and no search is started.
    bool remote;
    bool warns;
};

class SearchWarningTest : public test::SearchFolderTest, public testing::WithParamInterface<WarningCase> {};

// The warning needs both a server and a text to look for. The three cases leave out neither, the
// text and the server in turn.
TEST_P(SearchWarningTest, WarnsOnlyOfTextToLookForOnAServer)
{
    pane->setIsRemote(GetParam().remote);
    SearchModel model(*pane);
    SearchQuery query;
    query.containing = GetParam().containing;
    model.setQuery(query);
    EXPECT_EQ(model.remoteWarning().has_value(), GetParam().warns);
    if (GetParam().warns) {
        EXPECT_EQ(*model.remoteWarning(),
                  "Searching inside files on a server downloads every file that matches "
                  "the other filters. Nothing is kept.");
    }
}

INSTANTIATE_TEST_SUITE_P(Panes, SearchWarningTest,
                         testing::Values(WarningCase{"TextOnAServer", "needle", true, true},
                                         WarningCase{"NoTextOnAServer", "", true, false},
                                         WarningCase{"TextOnThisComputer", "needle", false, false}),
                         [](const testing::TestParamInfo<WarningCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SearchModelTest, ADraftThatFillsNothingLeavesTheFormAsItWas)
{
    SearchModel model(*pane);
    SearchQuery query;
    query.nameMask = "*.pdf";
    query.contentOptions.isRegularExpression = true;
    model.setQuery(query);
    model.setMaximumSizeText("12");
    // A mask of one space and an empty text count as nothing filled in, so this draft is refused
    // as a whole.
    SearchDraft repeatsDefaults;
    repeatsDefaults.nameMask = " ";
    repeatsDefaults.containing = "";
    try {
        model.applyDraft(repeatsDefaults, currentDate());
        // Without this line the test would also pass if no error were thrown and the form stayed
        // the same.
        ADD_FAILURE() << "no error";
    } catch (const TextAssistantError &error) {
        EXPECT_EQ(error, TextAssistantError::nothingFound());
    }
    // The size text is checked apart from the query, because setting it does not change the query.
    EXPECT_EQ(model.query(), query);
    EXPECT_EQ(model.maximumSizeText(), "12");
}

TEST_F(SearchModelTest, ADraftReplacesTheFormButKeepsTheContentOptionsAndStopsTheSearch)
{
    makeFile("held.txt", "needle");
    auto held = std::make_shared<test::HeldReadService>();
    PaneModel heldPane("Held", held, folder.path().string(), *defaults);
    SearchModel model(heldPane);
    SearchQuery query;
    // The text, the minimum size and the content option are all set beforehand, so the checks
    // below can tell what a draft clears from what it keeps.
    query.containing = "needle";
    query.minimumSize = 5;
    query.contentOptions.searchesBinaryFiles = true;
    model.setQuery(query);
    held->hold(path("held.txt"));
    model.start();
    ASSERT_TRUE(held->awaitHeld());

    SearchDraft draft;
    draft.nameMask = "*.pdf";
    draft.maximumSize = 2;
    draft.sizeUnit = SearchDraft::SizeUnit::megabytes;
    model.applyDraft(draft, currentDate());
    EXPECT_FALSE(model.isSearching());
    // The status is empty, not the "Stopped after" text that stop() leaves, since the old search
    // no longer belongs to the form.
    EXPECT_EQ(model.status(), std::nullopt);
    EXPECT_EQ(model.query().nameMask, "*.pdf");
    EXPECT_EQ(model.query().containing, "");
    // A field the draft leaves out is cleared, not kept: the 5 set above is gone, and so is the
    // text to look for.
    EXPECT_EQ(model.query().minimumSize, std::nullopt);
    EXPECT_TRUE(model.query().contentOptions.searchesBinaryFiles);
    EXPECT_EQ(model.minimumSizeText(), "");
    // Megabytes are counted in millions, so 2 becomes 2000000 bytes.
    EXPECT_EQ(model.maximumSizeText(), "2000000");
    // The run has to end here, while the pane and the folder it reads from still exist.
    held->releaseAll();
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
} // namespace corvane
