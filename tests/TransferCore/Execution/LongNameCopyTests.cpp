// Every name a folder takes transfers, however little room it leaves for the partial file's marker: the
// partial file is made under a name that fits the target folder's limit (the local disk's own, or a smaller
// one a file system reports) and keeps the item's id, and the file arrives under its own full name. A copy
// stopped half-way finds that partial file again and continues it.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"
#include "tests/TransferCore/Execution/LongNames.h"

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using testing::ElementsAre;

struct LongNameRow {
    LongName name;
    std::size_t folderLimit;
};

class LongNameCopyTest : public ExecutorTest, public testing::WithParamInterface<LongNameRow> {
public:
    LongNameCopyTest() { configuration.checkpointInterval = 16384; }
};

TEST_P(LongNameCopyTest, ArrivesUnderItsNameThroughAPartialFileThatFits)
{
    const std::string &name = GetParam().name.name;
    writeFile(source(name), patternBytes(100000));
    destinationService->longestNameShown = GetParam().folderLimit;
    const TransferItem item = newItem(source(name), target(name));

    // Stopped after the second checkpoint, then continued in the same partial file.
    std::stop_source stop;
    afterSourceChunk(10, [&] { stop.request_stop(); });
    EXPECT_EQ(run(item, ConflictPolicy::ask, TransferOperation::copy, stop.get_token()),
              TransferOutcome::cancelled());
    const std::string partial = executor().partialPath(item, GetParam().folderLimit);
    EXPECT_LE(std::filesystem::path(partial).filename().string().size(), GetParam().folderLimit);
    EXPECT_TRUE(partial.ends_with(".corvane-part-" + item.id.toString()));
    ASSERT_TRUE(std::filesystem::exists(partial));

    const TransferItem stopped = store->stored(item);
    EXPECT_GT(stopped.verifiedOffset, 0);

    sourceService->after = nullptr;
    destinationService->calls.clear();
    sink = std::make_shared<RecordingSink>(TransferState::cancelled);
    EXPECT_EQ(run(stopped), TransferOutcome::completed(VerificationLevel::sizeChecked));
    EXPECT_THAT(destinationService->calls.startingWith("openWriterWithSize"),
                ElementsAre("openWriterWithSize " + partial + " @" + std::to_string(stopped.verifiedOffset)));
    EXPECT_EQ(sha256sum(target(name)), sha256sum(source(name)));
    EXPECT_FALSE(std::filesystem::exists(partial));
}

std::vector<LongNameRow> rows()
{
    std::vector<LongNameRow> rows;
    for (const LongName &name : longNames())
        rows.push_back({name, commonNameLimit});
    // A folder whose file system takes shorter names (eCryptfs reports 143 bytes).
    rows.push_back({{"ascii140", nameOfBytes(140, "e", ".bin")}, 143});
    rows.push_back({{"twoByte143", nameOfBytes(143, "\xC3\xA9", ".bin")}, 143});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Names, LongNameCopyTest, testing::ValuesIn(rows()), [](const auto &info) {
    return std::string(info.param.name.label) + "In" + std::to_string(info.param.folderLimit);
});

} // namespace
} // namespace corvane::test
