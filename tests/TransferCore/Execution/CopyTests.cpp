// Copies and moves from end to end on the local disk through the executor, against a real state-store
// database: the result is byte for byte the source (sha256sum), carries the source's modification time and
// never a wider mode, the partial file is the only place data is written, and the store and the events show
// each step.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace corvane::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class CopyTest : public ExecutorTest {
protected:
    std::string finalizeRow(const TransferItem &item, std::string_view state) const
    {
        const std::string partial = executor().partialPath(item);
        return R"({"finalizeUpload":{"partial":")" + partial + R"(","target":")" + item.targetPath +
               R"("},"location":{"thisMachine":{}}} )" + std::string(state);
    }
};

TEST_F(CopyTest, CopiesByteIdenticalThroughThePartialFileWithTheSourcesTime)
{
    const std::size_t size = 5 * 16384 + 123; // five checkpoints and a short last chunk
    writeFile(source("report.pdf"), patternBytes(size));
    setModified(source("report.pdf"), 1'700'000'000, 123'456'789);
    const TransferItem item = newItem(source("report.pdf"), target("report.pdf"));
    store->calls.clear();

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(sha256sum(target("report.pdf")), sha256sum(source("report.pdf")));
    LocalFileService disk;
    EXPECT_EQ(disk.stat(target("report.pdf"), {}).modifiedAt, disk.stat(source("report.pdf"), {}).modifiedAt);
    EXPECT_EQ(modifiedNanoseconds(target("report.pdf")), 1'700'000'000'123'457'000) << "to the microsecond";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(to), {}), 1) << "no partial file is left";

    const std::string total = std::to_string(size);
    EXPECT_THAT(sink->events(),
                ElementsAre("preparing", "transferring", "progress 16384/" + total, "progress 32768/" + total,
                            "progress 49152/" + total, "progress 65536/" + total, "progress 81920/" + total,
                            "progress " + total + "/" + total, "verifying", "finalizing", "completed",
                            "finished sizeChecked"));
    EXPECT_THAT(store->calls.all(),
                ElementsAre("updateItemState preparing", "openIntents", "unresolvedIntents", "saveItems",
                            "updateItemProgress transferring 16384 unverified",
                            "updateItemProgress transferring 32768 unverified",
                            "updateItemProgress transferring 49152 unverified",
                            "updateItemProgress transferring 65536 unverified",
                            "updateItemProgress transferring 81920 unverified",
                            "updateItemProgress finalizing " + total + " unverified", "saveIntent inFlight",
                            "updateItemProgress completed " + total + " sizeChecked",
                            "saveIntent confirmed"));
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "confirmed")));

    const TransferItem after = store->stored(item);
    EXPECT_EQ(after.state, TransferState::completed);
    EXPECT_EQ(after.verifiedOffset, static_cast<std::int64_t>(size));
    EXPECT_EQ(after.verificationLevel, VerificationLevel::sizeChecked);
    EXPECT_EQ(after.partialPath, executor().partialPath(item));
    EXPECT_EQ(after.totalBytes, static_cast<std::int64_t>(size));
    EXPECT_EQ(after.snapshot, (SourceSnapshot{static_cast<std::int64_t>(size),
                                              disk.stat(source("report.pdf"), {}).modifiedAt, std::nullopt}));
    EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"),
                ElementsAre("openWriterWithSize " + executor().partialPath(item) + " @0"));
    EXPECT_THAT(destinationService->calls.startingWith("openWriter "), IsEmpty());
}

TEST_F(CopyTest, TheFinishedNameIsMadeDurableBeforeTheItemIsStoredCompleted)
{
    writeFile(source("a.txt"), patternBytes(100));
    const TransferItem item = newItem(source("a.txt"), target("a.txt"));
    store->calls.clear();
    std::vector<std::string> storedBefore;
    destinationService->before = [&](std::string_view call, const std::string &path) {
        if (call != "makeNameDurable")
            return;
        EXPECT_EQ(path, target("a.txt"));
        EXPECT_TRUE(std::filesystem::exists(target("a.txt"))) << "asked once the file is in place";
        storedBefore = store->calls.all();
    };

    EXPECT_EQ(run(item), TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_THAT(destinationService->calls.startingWith("makeNameDurable"),
                ElementsAre("makeNameDurable " + target("a.txt")));
    EXPECT_THAT(storedBefore, Contains("saveIntent inFlight"));
    EXPECT_THAT(storedBefore, Not(Contains("updateItemProgress completed 100 sizeChecked")));
    EXPECT_THAT(store->calls.all(), Contains("updateItemProgress completed 100 sizeChecked"));
}

TEST_F(CopyTest, ANameThatCannotBeMadeDurableLeavesTheItemForAttentionAndItsIntentOpen)
{
    writeFile(source("a.txt"), patternBytes(100));
    const TransferItem item = newItem(source("a.txt"), target("a.txt"));
    destinationService->before = [](std::string_view call, const std::string &path) {
        if (call == "makeNameDurable")
            throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt,
                                "could not make the names in " + path + " durable: Input/output error");
    };

    const TransferOutcome outcome = run(item);
    EXPECT_EQ(outcome.kind, TransferOutcome::Kind::needsAttention);
    EXPECT_THAT(outcome.text, HasSubstr(target("a.txt") + " was moved into place, but what followed failed"));
    EXPECT_EQ(store->stored(item).state, TransferState::needsAttention);
    // Recovery settles the move from the files it finds.
    EXPECT_THAT(intentRows(), ElementsAre(finalizeRow(item, "inFlight")));
}

// A copy into folders the queue planned but could not make (or that went away since) makes them when the
// target is opened; one the destination refuses is named in the failure, with the reason in plain words,
// rather than the partial file's "no such file".
TEST_F(CopyTest, MissingTargetFoldersAreMadeAndOneThatCannotBeSaysWhy)
{
    writeFile(source("a.txt"), patternBytes(100));
    const TransferItem made = newItem(source("a.txt"), target("new/deeper/a.txt"));
    EXPECT_EQ(run(made), TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_EQ(sha256sum(target("new/deeper/a.txt")), sha256sum(source("a.txt")));
    EXPECT_THAT(destinationService->calls.startingWith("makeDirectory"),
                ElementsAre("makeDirectory " + target("new"), "makeDirectory " + target("new/deeper")));

    destinationService->before = [&](std::string_view call, const std::string &path) {
        if (call == "makeDirectory" && path == target("refused"))
            throw TransferError(TransferErrorCategory::permissionDenied, "EACCES",
                                "mkdir " + path + ": Permission denied");
    };
    const TransferItem refused = newItem(source("a.txt"), target("refused/a.txt"));
    const TransferOutcome outcome = run(refused);
    EXPECT_EQ(outcome.kind, TransferOutcome::Kind::failed);
    EXPECT_EQ(outcome.category, TransferErrorCategory::permissionDenied);
    EXPECT_THAT(outcome.text,
                HasSubstr("the folder " + target("refused") + " could not be made: permission"));
    EXPECT_THAT(outcome.text, Not(HasSubstr("Permission denied"))) << "the system's text goes to the log";
    EXPECT_FALSE(std::filesystem::exists(target("refused")));
}

TEST_F(CopyTest, PartialNameIsTheTargetTheSuffixAndTheUpperCaseItemID)
{
    TransferItem item;
    item.id = *Uuid::parse("5b1d9f0e-3c2a-4e7b-8d61-0a9c4f2e7b13");
    item.targetPath = "/srv/www/index.html";
    EXPECT_EQ(TransferExecutor::overServices(nullptr, nullptr, locations, nullptr).partialPath(item),
              "/srv/www/index.html.corvane-part-5B1D9F0E-3C2A-4E7B-8D61-0A9C4F2E7B13");
}

TEST_F(CopyTest, EmptySourceArrivesEmptyAndSizeChecked)
{
    writeFile(source("empty"), "");
    EXPECT_EQ(run(newItem(source("empty"), target("empty"))),
              TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_EQ(readFile(target("empty")), "");
    EXPECT_THAT(sink->events(), ElementsAre("preparing", "transferring", "progress 0/0", "verifying",
                                            "finalizing", "completed", "finished sizeChecked"));
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

struct ModeRow {
    const char *name;
    mode_t sourceMode;
    std::optional<mode_t> existingTargetMode; // replaced under the replace policy
    mode_t expected;                          // before the umask of a new file is applied (its execute bits
                                              // follow the source's where it may be read)

    friend void PrintTo(const ModeRow &row, std::ostream *out) { *out << row.name; }
};

class CopyModeTest : public CopyTest, public testing::WithParamInterface<ModeRow> {};

TEST_P(CopyModeTest, TransferredFileIsNeverMoreReadableThanItsSourceAndAReplacedFileKeepsItsMode)
{
    const ModeRow &row = GetParam();
    writeFile(source("notes.txt"), "private notes");
    ASSERT_EQ(::chmod(source("notes.txt").c_str(), row.sourceMode), 0);
    if (row.existingTargetMode) {
        writeFile(target("notes.txt"), "older notes");
        ASSERT_EQ(::chmod(target("notes.txt").c_str(), *row.existingTargetMode), 0);
    }

    EXPECT_EQ(run(newItem(source("notes.txt"), target("notes.txt")), ConflictPolicy::replace).kind,
              TransferOutcome::Kind::completed);

    const mode_t expected = row.existingTargetMode ? row.expected : row.expected & (0777 & ~currentUmask());
    EXPECT_EQ(modeOf(target("notes.txt")), expected);
    EXPECT_EQ(readFile(target("notes.txt")), "private notes");
}

INSTANTIATE_TEST_SUITE_P(Modes, CopyModeTest,
                         testing::Values(ModeRow{"ownerOnly", 0600, std::nullopt, 0600},
                                         ModeRow{"groupReadable", 0640, std::nullopt, 0640},
                                         ModeRow{"executableSource", 0755, std::nullopt, 0755},
                                         ModeRow{"readOnlySource", 0400, std::nullopt, 0400},
                                         ModeRow{"replacedKeepsItsMode", 0600, 0664, 0664},
                                         ModeRow{"replacedOwnerOnlyStaysSo", 0644, 0600, 0600}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CopyTest, NewPartialFileIsClosedToOthersBeforeAnyDataIsWritten)
{
    writeFile(source("key.pem"), "-----BEGIN PRIVATE KEY-----");
    ASSERT_EQ(::chmod(source("key.pem").c_str(), 0600), 0);
    // A destination that creates new files readable by everyone, as a server with a lax umask does.
    std::vector<mode_t> modesWhenWritten;
    destinationService->after = [&](std::string_view call, const std::string &path) {
        if (call == "openWriterWithSize")
            ::chmod(path.c_str(), 0666);
    };
    destinationService->before = [&](std::string_view call, const std::string &path) {
        if (call == "write")
            modesWhenWritten.push_back(modeOf(path));
    };

    EXPECT_EQ(run(newItem(source("key.pem"), target("key.pem"))).kind, TransferOutcome::Kind::completed);

    EXPECT_THAT(modesWhenWritten, ElementsAre(0600));
    EXPECT_EQ(modeOf(target("key.pem")), 0600u);
}

TEST_F(CopyTest, OwnerOnlySourcesPartialFileIsNeverOpenedToOthersOnTheWayIn)
{
    writeFile(source("id_ed25519"), patternBytes(20000));
    ASSERT_EQ(::chmod(source("id_ed25519").c_str(), 0600), 0);
    // The partial file's mode after every call that touches it, the finishing of its writer included.
    std::vector<mode_t> modes;
    destinationService->after = [&](std::string_view call, const std::string &path) {
        if (path.find(".corvane-part-") != std::string::npos && call != "remove" && call != "rename" &&
            std::filesystem::exists(path))
            modes.push_back(modeOf(path));
    };

    EXPECT_EQ(run(newItem(source("id_ed25519"), target("id_ed25519"))).kind,
              TransferOutcome::Kind::completed);

    ASSERT_FALSE(modes.empty());
    for (const mode_t mode : modes)
        EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
    EXPECT_EQ(modeOf(target("id_ed25519")), 0600u);
}

TEST_F(CopyTest, MoveRemovesTheSourceOnlyAfterTheCopyIsConfirmed)
{
    writeFile(source("draft.txt"), patternBytes(40000));
    const std::string digest = sha256sum(source("draft.txt"));
    const TransferItem item = newItem(source("draft.txt"), target("draft.txt"));
    // Each intent records the side its paths live on (here the source stands in for a server's).
    locations.source = Location::onServer(Endpoint{"files.example.net", 22, TransferProtocol::sftp});

    EXPECT_EQ(run(item, ConflictPolicy::ask, TransferOperation::move),
              TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_FALSE(std::filesystem::exists(source("draft.txt")));
    EXPECT_EQ(sha256sum(target("draft.txt")), digest);
    EXPECT_THAT(intentRows(),
                ElementsAre(finalizeRow(item, "confirmed"),
                            R"({"delete":{"path":")" + source("draft.txt") +
                                R"("},"location":{"server":{"host":"files.example.net","port":22,)"
                                R"("transferProtocol":"sftp"}}} confirmed)"));
    EXPECT_THAT(sink->events(),
                ElementsAre("preparing", "transferring", "progress 16384/40000", "progress 32768/40000",
                            "progress 40000/40000", "verifying", "finalizing", "removingSource", "completed",
                            "finished sizeChecked"));
    const std::vector<std::string> sourceCalls = sourceService->calls.all();
    EXPECT_EQ(sourceCalls.back(), "remove " + source("draft.txt")) << "the source is deleted last";
    EXPECT_EQ(store->stored(item).state, TransferState::completed);
}

TEST_F(CopyTest, FolderSourceIsNeverReadAsAFile)
{
    std::filesystem::create_directory(source("photos"));
    writeFile(source("photos/a.jpg"), "jpeg");
    std::filesystem::create_directory(target("photos"));

    for (const TransferOperation operation : {TransferOperation::copy, TransferOperation::move})
        EXPECT_EQ(run(newItem(source("photos"), target("photos")), ConflictPolicy::replace, operation),
                  TransferOutcome::needsAttention(source("photos") +
                                                  " is a folder, so it is not copied as a file"));

    EXPECT_THAT(sourceService->calls.startingWith("openReader"), IsEmpty());
    EXPECT_THAT(sourceService->calls.startingWith("remove"), IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(source("photos/a.jpg")));
}

} // namespace
} // namespace corvane::test
