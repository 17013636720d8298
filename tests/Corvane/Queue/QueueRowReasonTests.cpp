// What a queue row says of why it is where it is: the details of a failed row (cause and next step taken
// apart, the retry policy's note under the attempts, the sides named) and a skipped row's words.

#include "Corvane/Queue/QueueRowText.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using State = TransferState;
using Op = TransferOperation;

struct DetailsCase {
    const char *name;
    State state;
    Op operation;
    std::optional<std::string> detail;
    std::int64_t attempts;
    const char *title;
    std::vector<const char *> lines; // after File, From and To (or Deleting)
};

class QueueRowDetailsTest : public testing::TestWithParam<DetailsCase> {};

TEST_P(QueueRowDetailsTest, TellCauseNextStepAndAttempts)
{
    const DetailsCase &given = GetParam();
    QueueRow row;
    row.sourcePath = "/home/ann/from/big.bin";
    row.targetPath = given.operation == Op::removeAtDestination ? "/srv/old/big.bin" : "/mnt/small/big.bin";
    row.operation = given.operation;
    row.state = given.state;
    row.detail = given.detail;
    row.attempts = given.attempts;
    const QueueRowText::Explanation told = QueueRowText::explanation(row, "this computer", "web1");
    EXPECT_EQ(told.title, QString::fromUtf8(given.title));
    QStringList lines;
    for (const auto &[label, text] : told.lines)
        lines << label + QStringLiteral(": ") + text;
    QStringList expected{QStringLiteral("File: big.bin")};
    if (given.operation == Op::removeAtDestination)
        expected << QStringLiteral("Deleting: /srv/old/big.bin on web1");
    else
        expected << QStringLiteral("From: /home/ann/from/big.bin on this computer")
                 << QStringLiteral("To: /mnt/small/big.bin on web1");
    for (const char *line : given.lines)
        expected << QString::fromUtf8(line);
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QueueRowDetailsTest,
    testing::Values(
        DetailsCase{
            "FullDiskInThisRun",
            State::failed,
            Op::copy,
            "could not write /mnt/small/big.bin: there is not enough free space (or the quota is used "
            "up). Make room, then try again. (a lack of space is not retried automatically)",
            1,
            "big.bin failed",
            {"Cause: Could not write /mnt/small/big.bin: there is not enough free space (or the quota "
             "is used up).",
             "Next step: Make room, then try again.",
             "Attempts: 1 attempt; a lack of space is not retried automatically"}},
        DetailsCase{"RefusedFolderAfterARestart",
                    State::failed,
                    Op::copy,
                    "the folder /arch could not be made: permission was denied. Check that this account may "
                    "read or change it. (a missing permission is not retried automatically)",
                    0,
                    "big.bin failed",
                    {"Cause: The folder /arch could not be made: permission was denied.",
                     "Next step: Check that this account may read or change it.",
                     "Attempts: A missing permission is not retried automatically"}},
        DetailsCase{"GaveUpAfterRetries",
                    State::failed,
                    Op::copy,
                    "the connection was lost. Check the network, then try again. (after 5 attempts)",
                    6,
                    "big.bin failed",
                    {"Cause: The connection was lost.", "Next step: Check the network, then try again.",
                     "Attempts: 6 attempts"}},
        DetailsCase{"GaveUpAfterRetriesRestored",
                    State::failed,
                    Op::copy,
                    "the connection was lost. Check the network, then try again. (after 5 attempts)",
                    0,
                    "big.bin failed",
                    {"Cause: The connection was lost.", "Next step: Check the network, then try again.",
                     "Attempts: After 5 attempts"}},
        DetailsCase{"BracketsOfTheWordsStay",
                    State::needsAttention,
                    Op::copy,
                    "the server's certificate names another host (wrong.invalid)",
                    0,
                    "big.bin needs attention",
                    {"Cause: The server's certificate names another host (wrong.invalid)"}},
        DetailsCase{"FailedWithoutAReason", State::failed, Op::move, std::nullopt, 0, "big.bin failed", {}},
        DetailsCase{"Skipped",
                    State::cancelled,
                    Op::copy,
                    "skipped",
                    0,
                    "big.bin: skipped",
                    {"Cause: Skipped: you chose to keep the file there"}},
        DetailsCase{"RemovalFailed",
                    State::failed,
                    Op::removeAtDestination,
                    "permission was denied. Check that this account may read or change it. (a missing "
                    "permission is not retried automatically)",
                    1,
                    "big.bin failed",
                    {"Cause: Permission was denied.",
                     "Next step: Check that this account may read or change it.",
                     "Attempts: 1 attempt; a missing permission is not retried automatically"}}),
    [](const testing::TestParamInfo<DetailsCase> &info) { return std::string(info.param.name); });

TEST(QueueRowReasonTest, ASkippedRowSaysSoWhereACancelledOneSaysCancelled)
{
    QueueRow row;
    row.sourcePath = "/home/ann/a.txt";
    row.targetPath = "/srv/a.txt";
    row.state = State::cancelled;
    row.detail = "skipped";
    EXPECT_EQ(row.stateText(), QStringLiteral("skipped"));
    EXPECT_EQ(QueueRowText::toolTip(row), QStringLiteral("skipped: you chose to keep the file there"));
    EXPECT_EQ(QueueRowText::accessibleLabel(row),
              QStringLiteral("a.txt, skipped, skipped: you chose to keep the file there"));
    EXPECT_EQ(QueueRowText::shownLines(row),
              QStringList({QStringLiteral("a.txt"), QStringLiteral("→ /srv"),
                           QStringLiteral("skipped: you chose to keep the file there")}));

    row.detail.reset();
    EXPECT_EQ(row.stateText(), QStringLiteral("cancelled"));
    EXPECT_EQ(QueueRowText::toolTip(row), QString());
    EXPECT_EQ(QueueRowText::shownLines(row),
              QStringList({QStringLiteral("a.txt"), QStringLiteral("→ /srv")}));
    // The marker means a skip only on a cancelled row.
    row.state = State::needsAttention;
    row.detail = "skipped";
    EXPECT_EQ(row.stateText(), QStringLiteral("needs attention"));
}

} // namespace
} // namespace corvane::test
