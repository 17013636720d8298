// Resume planning across a restart: the item's snapshot is written to a real database, read back by a new
// store and compared with the source file as it is now. A date that did not survive the stored form exactly
// would make every resume stop for the user.

#include "TransferCore/Execution/ResumePlanner.h"

#include "LocalFS/LocalFileService.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/SQLiteStore/SqliteCli.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace corvane {
namespace {

// Sets the file's modification time to `seconds` since 1970 and `nanoseconds`.
void setModified(const std::string &path, std::int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class ResumeAfterRestartTest : public testing::Test {
protected:
    // Stores a download item of `source` with its snapshot taken now and 8 MiB confirmed, as a checkpoint
    // leaves it, and returns the item as a new store reads it back.
    TransferItem storedAndReadBack()
    {
        const RemoteEntry entry = disk.stat(source, {});
        const TransferJob job{Uuid::random(),         Place::thisMachine(),
                              Place::thisMachine(),   {source},
                              folder.path().string(), TransferOperation::copy,
                              ConflictPolicy::ask,    TransferState::transferring,
                              currentDate()};
        const TransferItem item{Uuid::random(),
                                job.id,
                                source,
                                (folder / "copy.bin").string(),
                                std::nullopt,
                                SourceSnapshot{entry.size, entry.modifiedAt, std::nullopt},
                                TransferState::transferring,
                                offset,
                                VerificationLevel::unverified,
                                entry.size,
                                std::nullopt};
        {
            SQLiteStateStore store(database);
            store.saveJob(job);
            store.saveItems(std::span(&item, 1));
        }
        SQLiteStateStore reopened(database);
        return reopened.loadItems(job.id).at(0);
    }

    ResumeDecision decideNow(const TransferItem &item)
    {
        const RemoteEntry now = disk.stat(source, {});
        return ResumePlanner::decide({.verifiedOffset = item.verifiedOffset,
                                      .direction = TransferDirection::download,
                                      .capabilities = disk.capabilities(),
                                      .snapshotAtStart = item.snapshot.value(),
                                      .snapshotNow = {now.size, now.modifiedAt, std::nullopt},
                                      .ownPartialFound = true,
                                      .prefixState = PrefixState::verified});
    }

    test::TempFolder folder;
    std::filesystem::path database = folder / "corvane.sqlite";
    LocalFileService disk;
    std::string source = (folder / "source.bin").string();
    const std::int64_t offset = 8 * 1024 * 1024;
};

TEST_F(ResumeAfterRestartTest, UnchangedSourceResumesAtTheStoredOffset)
{
    test::writeFile(source, std::string(100, 'x'));
    setModified(source, 1'704'067'200, 123'456'000); // 2024-01-01 00:00:00.123456 UTC
    const TransferItem item = storedAndReadBack();
    EXPECT_EQ(test::sqliteCli(database, "SELECT snapshot FROM items"),
              R"({"modifiedAt":725760000.123456,"size":100})");
    EXPECT_EQ(decideNow(item), ResumeDecision::resume(offset));
}

TEST_F(ResumeAfterRestartTest, EveryMicrosecondOfTheDateSurvivesTheStoredForm)
{
    test::writeFile(source, "abc");
    for (const auto &[seconds, nanoseconds] : {std::pair{1'733'000'000LL, 999'999'000L},
                                               {978'307'200LL, 1'000L},
                                               {2'000'000'000LL, 500'000L},
                                               {946'684'799LL, 999'999'000L}}) {
        setModified(source, seconds, nanoseconds);
        EXPECT_EQ(decideNow(storedAndReadBack()), ResumeDecision::resume(offset))
            << seconds << "." << nanoseconds;
    }
}

TEST_F(ResumeAfterRestartTest, SourceTouchedSinceTheCheckpointStopsForTheUser)
{
    test::writeFile(source, std::string(100, 'x'));
    setModified(source, 1'704'067'200, 123'456'000);
    const TransferItem item = storedAndReadBack();
    setModified(source, 1'704'067'200, 123'457'000); // one microsecond later, same size
    EXPECT_EQ(decideNow(item), ResumeDecision::needsAttention("source changed since the transfer started"));
}

} // namespace
} // namespace corvane
