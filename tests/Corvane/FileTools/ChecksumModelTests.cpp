/*
 * Exercises the model behind the checksum tool: it hashes chosen files into lines, saves them as a
 * checksum file, and verifies the files listed in an existing one. Most tests make files in a
 * temporary folder, build a model on a pane of that folder, run it to its end and compare lines,
 * outcomes and status text. Saved and read files are checked against the system's own checksum
 * tools. Tests of stopping and late results use a service whose reads can be held at a chosen
 * path, so that the order of events is fixed: hold, start, wait until held, act, release.
 */
#include "Corvane/FileTools/ChecksumModel.h"

#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/FileTools/ChecksumTestSupport.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/Corvane/FutureWaits.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Algorithm = FileDigest::Algorithm;
using Kind = FileDigest::Outcome::Kind;
using test::ChecksumFolderTest;

// -- What a model starts as --

struct GuessCase {
    // Used as the test's name suffix, so it has to be unique within its table and made of letters,
    // digits or underscores.
    const char *label;
    std::vector<std::string> names;
    bool verifying;
    Algorithm algorithm;
};

class ChecksumGuessTest : public ChecksumFolderTest, public testing::WithParamInterface<GuessCase> {};

// The files are never created here: the names alone decide both the mode and the algorithm.
TEST_P(ChecksumGuessTest, OneChecksumFileOpensForVerifying)
{
    std::vector<ChecksumModel::Target> targets;
    for (const auto &name : GetParam().names)
        targets.push_back(target(name));
    const ChecksumModel model(*pane, targets);
    EXPECT_EQ(model.isVerifying(), GetParam().verifying);
    EXPECT_EQ(model.algorithm(), GetParam().algorithm);
}

// Verifying needs exactly one target with a known extension, in any case of letters. Two checksum
// files are hashed like ordinary ones, and a file called just "md5" has no extension, so both
// start with SHA-256.
INSTANTIATE_TEST_SUITE_P(
    ChecksumModel, ChecksumGuessTest,
    testing::Values(GuessCase{"sfvInCapitals", {"SUMS.SFV"}, true, Algorithm::crc32},
                    GuessCase{"sha256", {"release.sha256"}, true, Algorithm::sha256},
                    GuessCase{"md5", {"a.tar.md5"}, true, Algorithm::md5},
                    GuessCase{"twoChecksumFiles", {"a.md5", "b.md5"}, false, Algorithm::sha256},
                    GuessCase{"ordinaryFile", {"notes.txt"}, false, Algorithm::sha256},
                    GuessCase{"noExtension", {"md5"}, false, Algorithm::sha256}),
    [](const auto &info) { return std::string(info.param.label); });

// -- Hashing and saving --

struct ToolCase {
    const char *label;
    Algorithm algorithm;
    const char *tool; // checks a saved file with "-c"; the algorithm's own name on the file
};

class ChecksumToolTest : public ChecksumFolderTest, public testing::WithParamInterface<ToolCase> {};

TEST_P(ChecksumToolTest, SavedFilePassesTheStandardTool)
{
    makeFile("a.txt", "alpha\n");
    // The space in the name also checks that the path is written in a form the tool reads back
    // whole.
    makeFile("my report.pdf", std::string(600'000, 'r')); // more than two reads
    makeFile("empty", "");
    ChecksumModel model(*pane, {target("a.txt"), target("my report.pdf"), target("empty")});
    model.setAlgorithm(GetParam().algorithm);
    hashToEnd(model);
    EXPECT_EQ(model.status(), "3 files hashed.");
    ASSERT_EQ(model.lines().size(), 3U);
    EXPECT_EQ(model.lines()[1].relativePath, "my report.pdf");

    const auto place = model.destination();
    ASSERT_TRUE(place);
    // Several targets take the name of their folder: in a folder "x", SHA-256 gives "x/x.sha256".
    EXPECT_EQ(place->path, folder.path().string() + "/" + folder.path().filename().string() + "." +
                               std::string(fileExtension(GetParam().algorithm)));
    // An empty optional means the save worked; otherwise it holds the text to show the user.
    EXPECT_EQ(test::awaitedValue(model.save()), std::nullopt);
    // The tool is the judge here: it rereads the three files and returns 0 when every line
    // matches. The saved file's content is printed on failure.
    EXPECT_EQ(runTool({GetParam().tool, "-c", place->name}), 0) << readFile(place->name);
}

INSTANTIATE_TEST_SUITE_P(ChecksumModel, ChecksumToolTest,
                         testing::Values(ToolCase{"sha256", Algorithm::sha256, "sha256sum"},
                                         ToolCase{"md5", Algorithm::md5, "md5sum"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ChecksumFolderTest, Crc32IsTheStandardCheckValueAndAnSfvLine)
{
    // The nine digits are the customary check input for CRC-32, with CBF43926 as the known result.
    // An empty file gives zero, which has to keep its eight digits.
    makeFile("check.txt", "123456789");
    makeFile("zero", "");
    ChecksumModel model(*pane, {target("check.txt"), target("zero")});
    model.setAlgorithm(Algorithm::crc32);
    hashToEnd(model);
    EXPECT_EQ(model.lines(),
              (std::vector<FileDigest::Line>{{"CBF43926", "check.txt"}, {"00000000", "zero"}}));
    EXPECT_EQ(test::awaitedValue(model.save()), std::nullopt);
    // An SFV line puts the path before the digest, the reverse of the `Line` order above.
    EXPECT_EQ(readFile(folder.path().filename().string() + ".sfv"), "check.txt CBF43926\nzero 00000000\n");
}

TEST_F(ChecksumFolderTest, AnUnreadableTargetIsLeftOutAndTold)
{
    makeFile("a", "a");
    makeFile("c", "c");
    // "b" is never made, so its read fails in the middle of the run and "c" shows that the run
    // goes on.
    ChecksumModel model(*pane, {target("a"), target("b"), target("c")});
    // Every status is collected because the message about "b" is replaced by the final count,
    // which would hide it from a check at the end.
    std::vector<QString> statuses;
    QObject::connect(&model, &ChecksumModel::changed, &model, [&](ChecksumModel::Field field) {
        if (field == ChecksumModel::Field::status)
            statuses.push_back(model.status().value_or(""));
    });
    hashToEnd(model);
    ASSERT_EQ(model.lines().size(), 2U);
    EXPECT_EQ(model.lines()[1].relativePath, "c");
    EXPECT_EQ(model.status(), "2 files hashed.");
    EXPECT_EQ(statuses.front(), "Hashing…");
    EXPECT_NE(std::ranges::find(statuses, "Hashing b…"), statuses.end());
    EXPECT_TRUE(std::ranges::any_of(statuses,
                                    [](const QString &s) { return s.startsWith("b could not be read: "); }));
}

TEST_F(ChecksumFolderTest, TargetsInSeveralFoldersAreListedFromTheirCommonFolder)
{
    makeFile("top.txt", "top");
    makeFile("sub/deeper/inner.txt", "inner");
    makeFile("sub/other.txt", "other");
    // The order is deliberately unsorted: lines have to follow the order of the targets, with the
    // paths cut at the common folder.
    ChecksumModel model(*pane, {target("sub/deeper/inner.txt"), target("top.txt"), target("sub/other.txt")});
    hashToEnd(model);
    std::vector<std::string> paths;
    for (const auto &line : model.lines())
        paths.push_back(line.relativePath);
    EXPECT_EQ(paths, (std::vector<std::string>{"sub/deeper/inner.txt", "top.txt", "sub/other.txt"}));
    const auto place = model.destination();
    ASSERT_TRUE(place);
    EXPECT_EQ(place->path, folder.path().string() + "/" + place->name);
    EXPECT_EQ(test::awaitedValue(model.save()), std::nullopt);
    // The tool resolves the listed paths from the folder it runs in, so this passes only if the
    // file stands in the common folder.
    EXPECT_EQ(runTool({"sha256sum", "-c", place->name}), 0);
}

struct DestinationCase {
    const char *label;
    std::vector<std::string> paths;
    Algorithm algorithm;
    // Empty when no checksum file can be named for these targets.
    std::optional<std::string> destination;
};

class ChecksumDestinationTest : public ChecksumFolderTest,
                                public testing::WithParamInterface<DestinationCase> {};

// Nothing exists at these paths; the destination is worked out from their text and the algorithm.
TEST_P(ChecksumDestinationTest, FolderAndName)
{
    std::vector<ChecksumModel::Target> targets;
    for (const auto &path : GetParam().paths)
        targets.push_back({std::string(PathText::lastComponent(path)), path});
    ChecksumModel model(*pane, targets);
    model.setAlgorithm(GetParam().algorithm);
    const auto place = model.destination();
    ASSERT_EQ(place.has_value(), GetParam().destination.has_value());
    if (place) {
        EXPECT_EQ(place->path, *GetParam().destination);
    } else {
        // Without a destination, saving reports an error text instead of writing.
        EXPECT_EQ(test::awaitedValue(model.save()),
                  "That folder cannot hold a checksum file with that name.");
    }
}

// One target keeps its full name and gains an extension, which works in the root as well. Several
// take the last component of their deepest common folder: "/srv/data/x/a", "/srv/data/y/b" and
// "/srv/data/c" share "/srv/data", giving "data.sha256" in it. The root has no name to take, so
// several targets that share only the root have no destination.
INSTANTIATE_TEST_SUITE_P(
    ChecksumModel, ChecksumDestinationTest,
    testing::Values(
        DestinationCase{
            "oneTargetKeepsItsExtension", {"/srv/data/x.tar.gz"}, Algorithm::md5, "/srv/data/x.tar.gz.md5"},
        DestinationCase{"severalTakeTheFolderName",
                        {"/srv/data/a", "/srv/data/b"},
                        Algorithm::crc32,
                        "/srv/data/data.sfv"},
        DestinationCase{"severalInTheRoot", {"/a", "/b"}, Algorithm::sha256, std::nullopt},
        DestinationCase{"oneInTheRoot", {"/a"}, Algorithm::sha256, "/a.sha256"},
        DestinationCase{"commonFolderOfSeveral",
                        {"/srv/data/x/a", "/srv/data/y/b", "/srv/data/c"},
                        Algorithm::sha256,
                        "/srv/data/data.sha256"},
        DestinationCase{"onlyTheRootInCommon", {"/srv/a", "/home/b"}, Algorithm::md5, std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ChecksumFolderTest, ExistingFileIsNamedUnlessTheServiceSaysItIsNotThere)
{
    makeFile("a", "a");
    makeFile("b", "b");
    ChecksumModel model(*pane, {target("a"), target("b")});
    // No checksum file has been saved yet, so there is nothing to warn about.
    EXPECT_EQ(test::awaitedValue(model.existingChecksumFile()), std::nullopt);
    const std::string name = folder.path().filename().string() + ".sha256";
    makeFile(name, "old");
    EXPECT_EQ(test::awaitedValue(model.existingChecksumFile()), QString::fromStdString(name));

    // A lookup the server denies may hide a file: the user is asked.
    auto denying = std::make_shared<test::DenyingStatService>();
    PaneModel serverPane("Server", denying, folder.path().string(), *defaults);
    ChecksumModel onServer(serverPane, {target("a"), target("b")});
    // Only a clear answer that the file is absent counts as a free name; a denied lookup gives the
    // name as if the file were there.
    EXPECT_EQ(test::awaitedValue(onServer.existingChecksumFile()), QString::fromStdString(name));
}

// -- Stopping, changing the algorithm and late results --

class ChecksumHeldTest : public ChecksumFolderTest {
protected:
    void SetUp() override
    {
        ChecksumFolderTest::SetUp();
        // The service is made before the pane that reads through it, and the test keeps a pointer
        // to it to control the reads.
        held = std::make_shared<test::HeldReadService>();
        heldPane = std::make_unique<PaneModel>("Held", held, folder.path().string(), *defaults);
    }
    // Releases whatever a test left held, for example after a failed assertion, so that no read
    // stays waiting.
    void TearDown() override { held->releaseAll(); }

    std::shared_ptr<test::HeldReadService> held;
    std::unique_ptr<PaneModel> heldPane;
};

TEST_F(ChecksumHeldTest, StoppingKeepsTheLinesMadeSoFar)
{
    makeFile("a", "a");
    makeFile("b", "b");
    makeFile("c", "c");
    ChecksumModel model(*heldPane, {target("a"), target("b"), target("c")});
    // The hold has to be set before the run starts, or "b" could be read before it takes effect.
    held->hold(path("b"));
    model.hash();
    ASSERT_TRUE(held->awaitHeld());
    const std::int64_t run = model.run();
    // Stopping ends the working state at once, although the read of "b" is still held; the final
    // status follows when that read returns.
    model.stop();
    EXPECT_FALSE(model.isWorking());
    held->release(path("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.status() && model.status()->startsWith("Stopped"); }));
    // "a" was finished before the hold, "b" was under way and is dropped, and "c" was never begun,
    // hence 1 of 3.
    EXPECT_EQ(model.status(), "Stopped after 1 of 3.");
    ASSERT_EQ(model.lines().size(), 1U);
    EXPECT_EQ(model.lines()[0].relativePath, "a");
    // Stopping belongs to the same run and does not advance its number.
    EXPECT_EQ(model.run(), run);
}

TEST_F(ChecksumHeldTest, ChangingTheAlgorithmEmptiesTheLines)
{
    makeFile("a", "a");
    // The same file is given twice on purpose: targets are not merged, so two lines come out.
    ChecksumModel model(*heldPane, {target("a"), target("a")});
    hashToEnd(model);
    ASSERT_EQ(model.lines().size(), 2U);
    // With no run under way, the old digests no longer fit the chosen algorithm and are removed
    // immediately.
    model.setAlgorithm(Algorithm::md5);
    EXPECT_TRUE(model.lines().empty());

    // During a run the change empties nothing at once; the run drops its lines at its end.
    held->hold(path("a"));
    model.hash();
    ASSERT_TRUE(held->awaitHeld());
    model.setAlgorithm(Algorithm::sha256);
    held->release(path("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isWorking(); }));
    // The status still counts the two files that were read, while their lines are dropped because
    // the algorithm changed during the run.
    EXPECT_EQ(model.status(), "2 files hashed.");
    EXPECT_TRUE(model.lines().empty());
}

TEST_F(ChecksumHeldTest, ALateVerificationIsNotApplied)
{
    makeFile("sums.sha256", "# nothing listed\n");
    ChecksumModel model(*heldPane, {target("sums.sha256")});
    held->hold(path("sums.sha256"));
    model.verify();
    ASSERT_TRUE(held->awaitHeld());
    EXPECT_EQ(model.status(), "Reading sums.sha256…");

    // Hashing takes over; the verification, released afterwards, reads a file with nothing in it.
    held->release(path("sums.sha256"));
    model.hash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.status() == "1 file hashed."; }));
    // The abandoned verification may still be on a worker thread. Waiting for the pool and then
    // handling events gives its result the chance to arrive; without both, the checks below could
    // pass merely because it was not there yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.status(), "1 file hashed.");
    EXPECT_EQ(model.lines().size(), 1U);
    EXPECT_FALSE(model.isWorking());
}

TEST_F(ChecksumHeldTest, AVerificationStoppedWhileReadingLeavesEveryFileUnchecked)
{
    makeFile("a", "a");
    makeFile("b", "b");
    // The list is written by the shell before the hold is set, so it is complete with two entries
    // when the model reads it.
    ASSERT_EQ(runTool({"sh", "-c", "sha256sum a b > sums.sha256"}), 0);
    ChecksumModel model(*heldPane, {target("sums.sha256")});
    held->hold(path("sums.sha256"));
    model.verify();
    ASSERT_TRUE(held->awaitHeld());
    model.stop();
    held->release(path("sums.sha256"));
    // Waits for the entries and not for the end of work, since stopping clears the working state
    // before the held read returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.verifications().size() == 2; }));
    // The list is still parsed after the stop, so the user sees which files were left unchecked,
    // but none of them is hashed.
    EXPECT_EQ(model.verifications()[0].outcome.kind, Kind::unchecked);
    EXPECT_EQ(model.verifications()[1].outcome.kind, Kind::unchecked);
    EXPECT_EQ(model.status(), "0 matched, 2 not checked.");
}

// -- Verifying --

struct WrittenByCase {
    const char *label;
    Algorithm algorithm;
    // A command with its flags, such as "sha256sum -b", which is why the test passes it through a
    // shell.
    const char *tool;
};

class ChecksumVerifyTest : public ChecksumFolderTest, public testing::WithParamInterface<WrittenByCase> {};

TEST_P(ChecksumVerifyTest, EveryOutcomeOfAFileTheToolWrote)
{
    makeFile("set/same.txt", "same");
    makeFile("set/changed.txt", "before");
    makeFile("set/gone.txt", "gone");
    makeFile("set/folder/inner", "inner");
    makeFile("outside", "outside");
    const std::string sums = "sums." + std::string(fileExtension(GetParam().algorithm));
    // The tool runs inside "set", so the listed names are relative to the checksum file's own
    // folder, and "../outside" is a real file that the tool itself can read.
    ASSERT_EQ(runTool({"sh", "-c",
                       std::string(GetParam().tool) +
                           " same.txt changed.txt gone.txt folder/inner ../outside > " + sums},
                      "set"),
              0);
    // A folder where a file was listed, and files changed or removed after the checksum file was written.
    appendLine("set/" + sums, std::string(64, '0') + "  folder");
    // Changed and removed after the tool recorded them, to turn one good entry into a difference
    // and another into a missing file.
    makeFile("set/changed.txt", "after");
    std::filesystem::remove(folder.path() / "set/gone.txt");

    ChecksumModel model(*pane, {target("set/" + sums)});
    ASSERT_TRUE(model.isVerifying());
    verifyToEnd(model);
    std::vector<std::pair<std::string, Kind>> outcomes;
    for (const auto &each : model.verifications())
        outcomes.push_back({each.relativePath, each.outcome.kind});
    // Outcomes keep the order of the lines in the file, with the appended folder entry last.
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, Kind>>{{"same.txt", Kind::matched},
                                                                   {"changed.txt", Kind::differed},
                                                                   {"gone.txt", Kind::missing},
                                                                   {"folder/inner", Kind::matched},
                                                                   {"../outside", Kind::unreadable},
                                                                   {"folder", Kind::unreadable}}));
    // The file exists and would match, but a name that leaves the checksum file's folder is
    // refused without comparing it.
    EXPECT_EQ(model.verifications()[4].outcome.reason, "that name would point outside this folder");
    // The reason for a folder is not fixed to one wording here; it just has to say something.
    EXPECT_FALSE(model.verifications()[5].outcome.reason.empty());
    // "same.txt" and "folder/inner" matched; "../outside" and "folder" are the two unreadable
    // ones. Unchecked files are not mentioned because there are none.
    EXPECT_EQ(model.status(), "2 matched, 1 differ, 1 missing, 2 unreadable.");
}

// With `-b` the tool writes an asterisk before the name instead of a second space, and the marker
// must not become part of the path.
INSTANTIATE_TEST_SUITE_P(ChecksumModel, ChecksumVerifyTest,
                         testing::Values(WrittenByCase{"sha256sum", Algorithm::sha256, "sha256sum"},
                                         WrittenByCase{"md5sum", Algorithm::md5, "md5sum"},
                                         WrittenByCase{"sha256sumBinaryMarker", Algorithm::sha256,
                                                       "sha256sum -b"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ChecksumFolderTest, OurOwnFileVerifiesAndTheChosenAlgorithmReadsIt)
{
    makeFile("a", "a");
    makeFile("b", "b");
    ChecksumModel maker(*pane, {target("a"), target("b")});
    maker.setAlgorithm(Algorithm::crc32);
    hashToEnd(maker);
    ASSERT_EQ(test::awaitedValue(maker.save()), std::nullopt);
    // Ends in ".sfv", which is what makes the checker below start with CRC-32.
    const std::string name = maker.destination()->name;

    ChecksumModel checker(*pane, {target(name)});
    verifyToEnd(checker);
    EXPECT_EQ(checker.status(), "2 matched.");
    // The content does not choose the algorithm, the user's choice does: read as MD5 lines ("<digest>
    // <path>"), the SFV entries name files that are not there.
    checker.setAlgorithm(Algorithm::md5);
    // For example, the entry "a E8B7BE43" is now taken as the digest "a" of a file called
    // "E8B7BE43".
    verifyToEnd(checker);
    EXPECT_EQ(checker.status(), "0 matched, 2 missing.");
}

TEST_F(ChecksumFolderTest, AFileWithNoEntriesOrNoFileIsTold)
{
    // Both comment signs and a blank line are skipped, which leaves no entries at all.
    makeFile("empty.md5", "; a comment\n\n# another\n");
    ChecksumModel empty(*pane, {target("empty.md5")});
    verifyToEnd(empty);
    EXPECT_EQ(empty.status(),
              "There are no checksums in that file, or it is in a format Corvane does not read.");
    EXPECT_TRUE(empty.verifications().empty());

    ChecksumModel missing(*pane, {target("missing.md5")});
    // The file was never made, so this run ends with an error and not with outcomes; the wait is
    // therefore for the end of work.
    missing.verify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing.isWorking(); }));
    // The progress text must have been replaced by some message. Its wording is not checked.
    EXPECT_FALSE(missing.status()->startsWith("Reading"));
    EXPECT_FALSE(missing.status()->isEmpty());
}

struct SummaryCase {
    const char *label;
    std::vector<Kind> kinds;
    QString summary;
};

class ChecksumSummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(ChecksumSummaryTest, CountsInTheirOrder)
{
    std::vector<FileDigest::Verification> verifications;
    // The summary depends on the kinds alone, so the path is a filler and the other outcome fields
    // stay empty.
    for (const Kind kind : GetParam().kinds)
        verifications.push_back({"x", {kind, {}, {}, {}}});
    EXPECT_EQ(ChecksumModel::summary(verifications), GetParam().summary);
}

// The matched count is shown even when it is zero, the others only when they are not. The last
// case lists the kinds backwards to show that the order of the text is fixed and does not follow
// the input.
INSTANTIATE_TEST_SUITE_P(
    ChecksumModel, ChecksumSummaryTest,
    testing::Values(
        SummaryCase{"allMatched", {Kind::matched, Kind::matched, Kind::matched}, "3 matched."},
        SummaryCase{"noneMatchedTwoMissing", {Kind::missing, Kind::missing}, "0 matched, 2 missing."},
        SummaryCase{"nothing", {}, "0 matched."},
        SummaryCase{"everyKindInOrder",
                    {Kind::unchecked, Kind::unreadable, Kind::missing, Kind::differed, Kind::matched},
                    "1 matched, 1 differ, 1 missing, 1 unreadable, 1 not checked."}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
} // namespace corvane
