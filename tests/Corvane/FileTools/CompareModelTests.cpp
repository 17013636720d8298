/*
 * Compares pairs of small files in a temporary folder with CompareModel and checks the verdict,
 * note, rows and count of differing lines it ends with. A test makes its files, names them as two
 * sides, starts the model and turns the event loop until the model stops working. Services
 * standing in for the local disk hide file sizes or hold an open, which brings about the answers
 * for unknown sizes and for a comparison cancelled or started again midway.
 */
#include "Corvane/FileTools/CompareModel.h"

#include "tests/Corvane/FileTools/ChecksumTestSupport.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/support/CaseBytes.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Verdict = FileComparison::Verdict;
using Change = FileComparison::Row::Change;

// The local disk whose lookups report no sizes, as some servers list files.
class SizelessService final : public test::LocalDiskPassThrough {
public:
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        // The real lookup runs first, so its errors still come through; only the size is taken
        // away.
        RemoteEntry entry = LocalDiskPassThrough::stat(path, stop);
        entry.size.reset();
        return entry;
    }
};

class CompareModelTest : public test::ChecksumFolderTest {
protected:
    CompareModel::Side side(const std::string &name, std::shared_ptr<FileService> service = nullptr) const
    {
        // A null service means the fixture's local disk. The name is also the path relative to the
        // test's folder.
        return {name, path(name), service ? std::move(service) : local};
    }
    void runToEnd(CompareModel &model)
    {
        model.start();
        // A failed ASSERT leaves this helper only, so the calling test still goes on to its own
        // checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isWorking(); }, 30'000));
    }
};

// The model gives this note for a size it could not learn as well as for one over the limit.
const QString tooLarge =
    "These are too large to show line by line. The byte comparison above is the whole answer.";
const QString notText = "At least one of these is not text, so only the byte comparison applies.";

TEST_F(CompareModelTest, IdenticalFilesNeedNoLineView)
{
    makeFile("a", "same text\n");
    makeFile("b", "same text\n");
    CompareModel model(side("a"), side("b"));
    runToEnd(model);
    EXPECT_EQ(model.verdict(), Verdict::identical(FileComparison::Method::bytes));
    EXPECT_EQ(model.note(), std::nullopt);
    EXPECT_TRUE(model.rows().empty());
    EXPECT_EQ(model.differingLineCount(), 0);
}

TEST_F(CompareModelTest, LineEndingsOnlyShowEveryLineAsChanged)
{
    makeFile("crlf", "one\r\ntwo\r\n");
    makeFile("lf", "one\ntwo\n");
    CompareModel model(side("crlf"), side("lf"));
    runToEnd(model);
    EXPECT_EQ(model.verdict(), Verdict::differsOnlyInLineEndings());
    std::vector<Change> changes;
    for (const auto &row : model.rows())
        changes.push_back(row.change);
    // The carriage returns count as part of the lines, so both lines are removed and added again,
    // which makes four that differ. The fifth row is the empty text after the last line break.
    EXPECT_EQ(changes, (std::vector<Change>{Change::removed, Change::removed, Change::added, Change::added,
                                            Change::same}));
    EXPECT_EQ(model.differingLineCount(), 4);
    EXPECT_EQ(model.note(), std::nullopt);
}

TEST_F(CompareModelTest, ChangedLinesOfTextFiles)
{
    makeFile("left", "a\nb\nc\n");
    makeFile("right", "a\nx\nc\n");
    CompareModel model(side("left"), side("right"));
    runToEnd(model);
    // Offsets count from zero: "a" is 0, its line break 1, and "b" against "x" is 2. The rows are
    // a, b removed, x added, c and the empty last line.
    EXPECT_EQ(model.verdict(), Verdict::firstDifference(2));
    EXPECT_EQ(model.differingLineCount(), 2);
    EXPECT_EQ(model.rows().size(), 5U);
}

struct NoteCase {
    const char *label;
    test::CaseBytes left;
    test::CaseBytes right;
    bool sizeless;
    Verdict::Kind verdict;
    QString note;
};

class CompareNoteTest : public CompareModelTest, public testing::WithParamInterface<NoteCase> {};

TEST_P(CompareNoteTest, WhyThereIsNoLineView)
{
    makeFile("left", GetParam().left.bytes());
    makeFile("right", GetParam().right.bytes());
    auto sizeless = std::make_shared<SizelessService>();
    // Null lets side() fall back to the local disk, so only the cases that ask for it lose their
    // sizes.
    std::shared_ptr<FileService> service = GetParam().sizeless ? sizeless : nullptr;
    CompareModel model(side("left", service), side("right", service));
    runToEnd(model);
    ASSERT_TRUE(model.verdict());
    EXPECT_EQ(model.verdict()->kind, GetParam().verdict);
    EXPECT_EQ(model.note(), GetParam().note);
    EXPECT_TRUE(model.rows().empty());
}

std::string manyLines(const std::string &prefix, int count)
{
    std::string text;
    for (int line = 0; line < count; ++line)
        text += prefix + std::to_string(line) + "\n";
    return text;
}

// The picture has 10 bytes against 11, and each "right" line is one byte longer than its "left"
// line, so those pairs differ in size. Without sizes, "abc" and "abd" can only be told apart by
// their bytes.
INSTANTIATE_TEST_SUITE_P(
    CompareModel, CompareNoteTest,
    testing::Values(
        NoteCase{"pictureAgainstText", "\x89PNG\r\n\x1a\n\xff\xfe", "plain text\n", false,
                 Verdict::Kind::differentSizes, notText},
        NoteCase{"overTheLimit", [] { return std::string(FileComparison::lineViewByteLimit + 1, 'a'); }, "a",
                 false, Verdict::Kind::differentSizes, tooLarge},
        NoteCase{"serverWithoutSizes", "abc\n", "abd\n", true, Verdict::Kind::firstDifference, tooLarge},
        NoteCase{"tooManyLinesDiffer", [] { return manyLines("left ", 4001); },
                 [] { return manyLines("right ", 4001); }, false, Verdict::Kind::differentSizes,
                 "Too many lines differ to show them side by side. The byte comparison above is "
                 "the whole answer."}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(CompareModelTest, AMissingLeftFileIsNotComparedAndHasNoText)
{
    makeFile("right", "text\n");
    CompareModel model(side("missing"), side("right"));
    runToEnd(model);
    EXPECT_EQ(model.verdict(), Verdict::notCompared(path("missing") + " could not be read"));
    EXPECT_EQ(model.note(), tooLarge); // its size could not be had
}

TEST_F(CompareModelTest, CancellingDropsWhatTheComparisonStillFinds)
{
    makeFile("a", "one\n");
    makeFile("b", "two\n");
    auto held = std::make_shared<test::HeldReadService>();
    held->hold(path("a"));
    CompareModel model(side("a", held), side("b", held));
    model.start();
    ASSERT_TRUE(held->awaitHeld());
    EXPECT_TRUE(model.isWorking());
    model.cancel();
    EXPECT_FALSE(model.isWorking());
    held->releaseAll();
    // The worker must finish before the events are processed; otherwise a late result could arrive
    // after the checks and go unnoticed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.verdict(), std::nullopt);
    EXPECT_TRUE(model.rows().empty());

    // A new start while the older comparison is still held: the newer one's result is what shows.
    held->hold(path("a"));
    // releaseAll() emptied the set of held paths, so the file had to be held again for this run to
    // stop at its open.
    model.start();
    ASSERT_TRUE(held->awaitHeld());
    model.start();
    held->releaseAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isWorking(); }, 30'000));
    // "one" and "two" differ at their first letter, offset 0, and count as one line removed and
    // one added.
    EXPECT_EQ(model.verdict(), Verdict::firstDifference(0));
    EXPECT_EQ(model.differingLineCount(), 2);
}

} // namespace
} // namespace corvane
