// Folder creation, deletion and renaming through the FTP session against a scripted peer.

#include "tests/FTPAdapter/FtpPeerTest.h"

namespace corvane {
namespace {

using C = TransferErrorCategory;
using Lines = std::vector<std::string>;

// The filter leaves out sign-in and other connection commands, so the expected lists stay short.
// MLSD is in it, so a listing the session made on its own would show up as an extra line.
class FTPSessionCommandTest : public test::FtpPeerTest {
protected:
    // The CWD and file commands the peer received, in order.
    Lines sent() const { return peer.commandsOf({"CWD", "MKD", "DELE", "RMD", "RNFR", "RNTO", "MLSD"}); }
};

TEST_F(FTPSessionCommandTest, MakeDirectorySendsThePathAsGivenAfterOneCwd)
{
    auto s = session();
    s->makeDirectory("/a/new", {});
    s->makeDirectory("new", {});
    // The session enters the parent folder but still sends the path as it was given. "new" has no
    // parent in it, so the root is entered.
    EXPECT_EQ(sent(), (Lines{"CWD /a", "MKD /a/new", "CWD /", "MKD new"}));
}

TEST_F(FTPSessionCommandTest, RenameSendsBothLinesInOneRequest)
{
    session()->rename("/a/x", "/b/y", {});
    // Only the parent of the source is entered; the folder of the target, /b, gets no CWD.
    EXPECT_EQ(sent(), (Lines{"CWD /a", "RNFR /a/x", "RNTO /b/y"}));
}

TEST_F(FTPSessionCommandTest, DotComponentsReachTheServerAsWritten)
{
    // Shortening /a/../b to /b could reach another folder when /a is a symbolic link, so the
    // server has to resolve the dots.
    session()->makeDirectory("/a/../b/new", {});
    EXPECT_EQ(sent(), (Lines{"CWD /a/../b", "MKD /a/../b/new"}));
}

TEST_F(FTPSessionCommandTest, NamesWithControlCharactersAreNeverSent)
{
    const std::string message = "that name contains a control character and cannot be sent to an FTP server";
    auto s = session();
    // A line feed ends an FTP command, so the rest of this name would arrive as a DELE of its own.
    test::expectError(failureOf([&] { s->makeDirectory("/a/x\nDELE y", {}); }), C::unsupportedOperation,
                      std::nullopt, message);
    test::expectError(failureOf([&] { s->remove("/a/x\ny", {}); }), C::unsupportedOperation, std::nullopt,
                      message);
    // The bytes E2 80 8B are U+200B, a zero-width space, which is refused like a control
    // character. It sits in the second path, so rename has to check both.
    test::expectError(failureOf([&] { s->rename("/a/x", "/a/\xE2\x80\x8By", {}); }), C::unsupportedOperation,
                      std::nullopt, message);
    // The names are checked before anything is opened, so the peer never sees a connection.
    EXPECT_EQ(peer.connections(), 0);
}

// The reply is what the peer answers to MKD; the category and code are what the error must carry.
struct RefusalCase {
    const char *name;
    std::string reply;
    C category;
    std::string code;
};

class FTPCommandRefusalTest : public test::FtpPeerTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(FTPCommandRefusalTest, IsClassifiedByTheReply)
{
    peer.on("MKD", answer(GetParam().reply));
    const auto error = failureOf([&] { session()->makeDirectory("/a/new", {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(toString(error->category()), toString(GetParam().category));
    EXPECT_EQ(error->protocolCode(), GetParam().code);
    EXPECT_EQ(error->message(),
              "create folder failed for /a/new: " + std::string(curl_easy_strerror(CURLE_QUOTE_ERROR)));
}

// All three fail in libcurl with the same result, 21, so only the reply code can tell them apart.
INSTANTIATE_TEST_SUITE_P(Replies, FTPCommandRefusalTest,
                         testing::Values(RefusalCase{"exists", "550 Create directory operation failed",
                                                     C::notFound, "ftp:550/curl:21"},
                                         RefusalCase{"overQuota", "552 Quota exceeded", C::quotaOrSpace,
                                                     "ftp:552/curl:21"},
                                         RefusalCase{"nameNotAllowed", "553 Name not allowed",
                                                     C::protocolFailure, "ftp:553/curl:21"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FTPSessionCommandTest, DeleteOfAFileIsOneDele)
{
    session()->remove("/a/file.txt", {});
    EXPECT_EQ(sent(), (Lines{"CWD /a", "DELE /a/file.txt"}));
}

TEST_F(FTPSessionCommandTest, DeleteOfAnEmptyFolderFallsBackToRmd)
{
    // Remove is not told whether the path is a file or a folder. It tries DELE first, and a 550
    // leads it to RMD, whose success hides the first refusal.
    peer.on("DELE", answer("550 Delete operation failed"));
    session()->remove("/a/empty", {});
    EXPECT_EQ(peer.commandsOf({"DELE", "RMD"}), (Lines{"DELE /a/empty", "RMD /a/empty"}));
}

TEST_F(FTPSessionCommandTest, DeleteOfAFolderThatStaysIsRefused)
{
    peer.on("DELE", answer("550 Delete operation failed"));
    peer.on("RMD", answer("550 Remove directory operation failed"));
    // After both refusals the session lists the parent folder. It finds "full" there, so the error
    // becomes permissionDenied instead of the notFound that a bare 550 would give.
    peer.on("MLSD", listing("type=dir; full\r\n"));
    test::expectError(
        failureOf([&] { session()->remove("/a/full", {}); }), C::permissionDenied, "ftp:550/curl:21",
        "delete failed for /a/full: it is there, and the server refused to delete it (not allowed, "
        "or a folder that is not empty)");
    EXPECT_EQ(peer.commandsOf({"DELE", "RMD", "MLSD"}), (Lines{"DELE /a/full", "RMD /a/full", "MLSD"}));
}

TEST_F(FTPSessionCommandTest, DeleteOfAMissingPathReportsTheDeleFailure)
{
    peer.on("DELE", answer("550 No such file"));
    peer.on("RMD", answer("550 No such folder"));
    // The listing has only "other", so "gone" really is missing and the error of the DELE stands.
    peer.on("MLSD", listing("type=file; other\r\n"));
    test::expectError(failureOf([&] { session()->remove("/a/gone", {}); }), C::notFound, "ftp:550/curl:21",
                      "delete failed for /a/gone: " + std::string(curl_easy_strerror(CURLE_QUOTE_ERROR)));
}

TEST_F(FTPSessionCommandTest, DeleteCutOffByTheServerSendsNoRmd)
{
    // A 421 with a hang-up is a lost connection, not a refusal, so it must not start the fallback
    // to RMD.
    peer.on("DELE", [](test::FtpControl &c, const std::string &) {
        c.reply("421 Timeout");
        c.hangUp();
    });
    const auto error = failureOf([&] { session()->remove("/a/file.txt", {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::network);
    EXPECT_TRUE(peer.commandsOf({"RMD"}).empty());
}

} // namespace
} // namespace corvane
