/*
 * Checks how SCP outcomes are turned into a TransferError or into none, using literal answers and
 * no server. Three judgements are covered: a finished command by its error output and exit status,
 * the byte that ends a download, and the bytes and exit status that end an upload. The command and
 * upload cases are tables of rows run through one parameterised test each. Expected errors go
 * through `expectError`, which compares category, code and message exactly, so a change of wording
 * in the adapter has to be made here too.
 */
#include "SFTPAdapter/SCPCommand.h"
#include "SFTPAdapter/SCPReader.h"
#include "SFTPAdapter/SCPWriter.h"
#include "tests/SFTPAdapter/SCPTestServer.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Category = TransferErrorCategory;

// Copies by the string's length, so null bytes inside an answer survive.
Bytes bytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

struct ExpectedError {
    Category category;
    // nullopt demands that the error has no code; it does not mean that the code is ignored.
    std::optional<std::string> code;
    std::string message;
};

// The shared helper also requires that the error names no side. Its ASSERT leaves only the helper,
// so a calling test carries on after a missing error.
void expectError(const std::optional<TransferError> &error, const ExpectedError &expected)
{
    test::expectTransferError(error, expected.category, expected.code, expected.message);
}

// --- A failed command
// ---------------------------------------------------------------------------------------

struct CommandCase {
    std::string name;
    std::string errorOutput;
    std::int32_t status;
    ExpectedError expected;
};

class CommandErrorTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandErrorTest, IsJudgedByItsErrorOutput)
{
    // The operation and the path are the same for each row, which is why every expected message
    // begins with "list /srv/x: ".
    const SCPCommandOutput output{{}, bytesOf(GetParam().errorOutput), GetParam().status};
    expectError(commandError(output, "list", "/srv/x"), GetParam().expected);
}

// The text picks the category and the status only fills the code: status 2 appears with notFound,
// permissionDenied and protocolFailure. Whitespace is folded, so "first\n  second\r\n" becomes
// "first second". Output of nothing but whitespace counts as empty, and the message then gives the
// status instead. A command ended by a signal has status -1.
INSTANTIATE_TEST_SUITE_P(
    Outputs, CommandErrorTest,
    testing::Values(
        CommandCase{"noSuchFileInAnyCase",
                    "ls: cannot access '/srv/x': NO SUCH FILE or directory\n",
                    2,
                    {Category::notFound, "exit:2",
                     "list /srv/x: ls: cannot access '/srv/x': NO SUCH FILE or directory"}},
        CommandCase{"notFound",
                    "sh: 1: ls: not found",
                    127,
                    {Category::notFound, "exit:127", "list /srv/x: sh: 1: ls: not found"}},
        CommandCase{"permissionDenied",
                    "ls: cannot open directory '/srv/x': Permission denied",
                    2,
                    {Category::permissionDenied, "exit:2",
                     "list /srv/x: ls: cannot open directory '/srv/x': Permission denied"}},
        CommandCase{"operationNotPermitted",
                    "mv: Operation not permitted",
                    1,
                    {Category::permissionDenied, "exit:1", "list /srv/x: mv: Operation not permitted"}},
        CommandCase{"noSpace",
                    "mkdir: No space left on device",
                    1,
                    {Category::quotaOrSpace, "exit:1", "list /srv/x: mkdir: No space left on device"}},
        CommandCase{"quota",
                    "Disk quota exceeded",
                    1,
                    {Category::quotaOrSpace, "exit:1", "list /srv/x: Disk quota exceeded"}},
        CommandCase{"targetExists",
                    "target exists\n",
                    17,
                    {Category::protocolFailure, "exit:17", "list /srv/x: target exists"}},
        CommandCase{"severalLinesBecomeOne",
                    "first\n  second\r\n",
                    1,
                    {Category::protocolFailure, "exit:1", "list /srv/x: first second"}},
        CommandCase{"emptyErrorOutput",
                    " \n",
                    2,
                    {Category::protocolFailure, "exit:2", "list /srv/x: the command failed (status 2)"}},
        CommandCase{"endedBySignal",
                    "",
                    -1,
                    {Category::protocolFailure, "exit:-1", "list /srv/x: the command failed (status -1)"}}),
    [](const auto &info) { return info.param.name; });

// --- The status byte after a download
// -----------------------------------------------------------------------

TEST(DownloadStatusTest, ZeroMeansTheWholeFileWasSent)
{
    EXPECT_FALSE(downloadStatusError(0, ""));
}

TEST(DownloadStatusTest, WarningsAndErrorsCarryTheServersMessage)
{
    // Unlike a failed command, a download's message does not choose the category: "Permission
    // denied" is still a protocolFailure here, with the byte itself in the code, as in scp:1.
    expectError(downloadStatusError(1, "scp: /x: Permission denied"),
                {Category::protocolFailure, "scp:1",
                 "the server could not send the whole file: scp: /x: Permission denied"});
    expectError(downloadStatusError(2, ""), {Category::protocolFailure, "scp:2",
                                             "the server could not send the whole file: no reason given"});
}

TEST(DownloadStatusTest, AnyOtherByteIsNoAnswerOfSCP)
{
    // 'C' opens a file header in SCP, so it cannot end a file. Such a byte gives no code, and the
    // text passed along with it is dropped.
    expectError(downloadStatusError('C', "ignored"),
                {Category::protocolFailure, std::nullopt,
                 "the server ended the file with an answer SCP does not have"});
}

// --- The server's answer after an upload
// ---------------------------------------------------------------------

struct UploadCase {
    std::string name;
    int exitStatus;
    // The raw bytes from the server: status bytes with any message text following them.
    std::string answer;
    // nullopt means the upload counts as stored.
    std::optional<ExpectedError> expected;
};

class UploadAnswerTest : public testing::TestWithParam<UploadCase> {};

TEST_P(UploadAnswerTest, IsJudged)
{
    const auto error = uploadAnswerError(GetParam().exitStatus, bytesOf(GetParam().answer));
    if (!GetParam().expected)
        EXPECT_FALSE(error) << error->message();
    else
        expectError(error, *GetParam().expected);
}

using namespace std::string_literals;

// The `s` suffix keeps null bytes: without it "\0" would become an empty string and "\0\x01scp..."
// would lose everything. In noSpace an accepting 0 comes before the 1, and the later refusal still
// counts. In refusedByteWithStatusZero the byte 1 outweighs exit status 0. With status 3 and no
// text, the message is made from the status. No answer at all with status 0 is taken as success.
INSTANTIATE_TEST_SUITE_P(
    Answers, UploadAnswerTest,
    testing::Values(
        UploadCase{"taken", 0, "\0"s, std::nullopt}, UploadCase{"takenWithoutAnswer", 0, "", std::nullopt},
        UploadCase{"permissionDeniedInAnyCase", 1, "\x01scp: /x: PERMISSION denied\n",
                   ExpectedError{Category::permissionDenied, "exit:1",
                                 "the server did not store the file: scp: /x: PERMISSION denied"}},
        UploadCase{
            "noSpace", 1, "\0\x01scp: /dev/full: No space left on device\n"s,
            ExpectedError{Category::quotaOrSpace, "exit:1",
                          "the server did not store the file: scp: /dev/full: No space left on device"}},
        UploadCase{"quota", 1, "\x02scp: Disk quota exceeded",
                   ExpectedError{Category::quotaOrSpace, "exit:1",
                                 "the server did not store the file: scp: Disk quota exceeded"}},
        UploadCase{
            "refusedByteWithStatusZero", 0, "\x01odd\n",
            ExpectedError{Category::protocolFailure, "exit:0", "the server did not store the file: odd"}},
        UploadCase{"statusWithoutMessage", 3, "",
                   ExpectedError{Category::protocolFailure, "exit:3",
                                 "the server did not store the file: scp ended with status 3"}}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
