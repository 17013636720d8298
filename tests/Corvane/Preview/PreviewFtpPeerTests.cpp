// Downloads whose length differs from the announced size, served by the scripted FTP peer: a short copy is
// no copy, and a server may overrun the size by at most one mebibyte.

#include "Corvane/Preview/PreviewModel.h"
#include "TransferCore/Preview/PreviewCacheFiles.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Preview/PreviewTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/FTPAdapter/FtpPeerTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Plays a table of announced and sent lengths against a scripted FTP peer. Each row becomes a RETR
// handler that sends the given number of bytes and an entry that announces another number. The
// test then asks the model for a local copy and expects either the full content or a failure
// message with an empty cache folder.
struct LengthCase {
    std::string name;
    std::int64_t announced;
    std::int64_t sent;
    bool accepted;
};

class PreviewLengthTest : public test::FtpPeerTest, public testing::WithParamInterface<LengthCase> {
protected:
    test::TestApplication application;
    test::TempFolder base;
};

TEST_P(PreviewLengthTest, OnlyAWholeCopyWithinTheOverrunAllowanceIsKept)
{
    const LengthCase &row = GetParam();
    const std::string content(static_cast<std::size_t>(row.sent), 'z');
    // The peer ends with 226 even when it sent too little, so the refusal has to come from
    // comparing the byte count with the announced size, not from an error reply.
    peer.on("RETR", [content](test::FtpControl &c, const std::string &) {
        c.reply("150 Sending");
        c.sendData(content);
        c.reply("226 Sent");
    });
    PreviewModel model(base.path());
    RemoteEntry entry{.name = "report.pdf",
                      .size = row.announced,
                      .modifiedAt = currentDate(),
                      .permissions = std::nullopt};

    const std::optional<QUrl> copy =
        test::awaitedValue(model.localCopy(entry, "/pub/report.pdf", "peer", session()));

    EXPECT_FALSE(model.isFetching());
    if (row.accepted) {
        ASSERT_TRUE(copy);
        EXPECT_EQ(std::filesystem::file_size(copy->toLocalFile().toStdString()), content.size());
        EXPECT_EQ(model.message(), std::nullopt);
        return;
    }
    EXPECT_EQ(copy, std::nullopt);
    EXPECT_EQ(model.message(), "Could not fetch report.pdf for preview.");
    EXPECT_TRUE(test::namesIn(model.directory()).empty()) << "no temporary file is left";
}

// Taken from the cache code itself, so the boundary rows below move with the limit.
constexpr std::int64_t allowance = PreviewCacheFiles::overrunAllowance;

// With 10 bytes announced, 10 + allowance is the last length kept and one byte more is refused. An
// announced 0 is a known size, not a missing one: the allowance counts from zero, so allowance + 1
// fails without a question being asked.
INSTANTIATE_TEST_SUITE_P(PreviewModel, PreviewLengthTest,
                         testing::Values(LengthCase{"short", 1000, 500, false},
                                         LengthCase{"nothingAtAll", 1000, 0, false},
                                         LengthCase{"exact", 1000, 1000, true},
                                         LengthCase{"overrunByTheAllowance", 10, 10 + allowance, true},
                                         LengthCase{"overrunByOneByteMore", 10, 10 + allowance + 1, false},
                                         LengthCase{"announcedEmptyButLarge", 0, allowance + 1, false}),
                         [](const testing::TestParamInfo<LengthCase> &info) { return info.param.name; });

} // namespace
} // namespace corvane
