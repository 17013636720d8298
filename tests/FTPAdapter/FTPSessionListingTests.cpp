// Listings, the home folder and cancellation of the FTP session against a scripted peer: which commands
// reach the server, and how replies that no real server gives on demand become errors.

#include "tests/FTPAdapter/FtpPeerTest.h"
#include "tests/support/Eventually.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace corvane {
namespace {

using test::FtpControl;
using C = TransferErrorCategory;

class FTPSessionListingTest : public test::FtpPeerTest {};

// One line in the ls -l form, whose rw-r--r-- reads as 6, 4 and 4, that is 0644.
const std::string unixLine = "-rw-r--r-- 1 o g 5 Jan 1 2020 a.txt\r\n";

TEST_F(FTPSessionListingTest, FallsBackToListWhenMlsdIsRefused)
{
    // Only LIST is scripted, so the peer refuses the MLSD that goes out first.
    peer.on("LIST", listing(unixLine));
    const ListingResult result = session()->listDirectoryLenient("/pub", {});
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].name, "a.txt");
    EXPECT_EQ(result.entries[0].permissions, 0644) << "read as an ls -l line";
    EXPECT_EQ(peer.commandsOf({"CWD", "MLSD", "LIST"}),
              (std::vector<std::string>{"CWD /pub", "MLSD", "LIST"}));
}

TEST_F(FTPSessionListingTest, UsesMlsdWhenItAnswers)
{
    // In an MLSD line, each fact ends with a semicolon, and a single space separates the facts
    // from the name.
    peer.on("MLSD", listing("type=dir;modify=20240105093000; docs\r\n"));
    const ListingResult result = session()->listDirectoryLenient("/", {});
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].kind, RemoteEntry::Kind::directory);
    EXPECT_TRUE(peer.commandsOf({"LIST"}).empty());
}

TEST_F(FTPSessionListingTest, SignInRefusedAtMlsdIsNotRetriedWithList)
{
    peer.on("MLSD", answer("530 Not logged in"));
    const auto error = failureOf([&] { session()->listDirectoryLenient("/pub", {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::authentication);
    // Only the reply part is compared; the curl number after the slash is left open.
    EXPECT_EQ(error->protocolCode().value_or("").substr(0, 8), "ftp:530/");
    // A refused sign-in is not a sign that MLSD is unsupported, so the session gives up instead of
    // trying the other command.
    EXPECT_TRUE(peer.commandsOf({"LIST"}).empty());
}

TEST_F(FTPSessionListingTest, EmptyFolderIsAskedTwice)
{
    peer.on("MLSD", listing(""));
    peer.on("LIST", listing(""));
    // An empty MLSD listing is not taken as final. LIST is asked as well, and only when that is
    // empty too does the folder count as empty.
    EXPECT_EQ(session()->listDirectoryLenient("/empty", {}), ListingResult{});
    EXPECT_EQ(peer.commandsOf({"MLSD", "LIST"}), (std::vector<std::string>{"MLSD", "LIST"}));
}

TEST_F(FTPSessionListingTest, UnreadableLinesAreCountedOrRefused)
{
    // Of the three lines, the second has no space to mark where a name begins, and the third has a
    // slash inside its name. One entry and two unreadable lines remain.
    peer.on("MLSD", listing("type=file; good\r\nno-space-here\r\ntype=file; a/b\r\n"));
    auto s = session();
    const ListingResult lenient = s->listDirectoryLenient("/mixed", {});
    EXPECT_EQ(lenient.entries.size(), 1u);
    EXPECT_EQ(lenient.unreadable, 2);
    // The strict form throws on the same reply that the lenient form returned with a count, so a
    // caller never mistakes a partial listing for a whole one.
    test::expectError(failureOf([&] { s->listDirectory("/mixed", {}); }), C::unsupportedOperation,
                      std::nullopt,
                      "2 entries in /mixed could not be read safely (a name that is not valid UTF-8, or a "
                      "listing format this client does not know), so the listing would be incomplete");
}

TEST_F(FTPSessionListingTest, HangUpInTheMiddleOfAListingIsANetworkFailure)
{
    // One complete line arrives before the hang-up, so a session that ignored the 421 would have
    // an entry to return.
    const auto hangUp = [](FtpControl &c, const std::string &) {
        c.reply("150 Here it comes");
        c.sendData(unixLine);
        c.reply("421 Service not available, closing control connection");
        c.hangUp();
    };
    peer.on("MLSD", hangUp);
    // Scripted like MLSD, so a fallback to LIST could not succeed and hide the failure.
    peer.on("LIST", hangUp);
    const auto error = failureOf([&] { session()->listDirectoryLenient("/pub", {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::network);
    EXPECT_EQ(error->protocolCode().value_or("").substr(0, 8), "ftp:421/");
    EXPECT_EQ(error->message().substr(0, 21), "list failed for /pub:");
}

TEST_F(FTPSessionListingTest, CutDataConnectionIsANetworkFailure)
{
    // Here only the data connection breaks. The control connection stays up and delivers the 426,
    // unlike in the hang-up above.
    const auto cut = [](FtpControl &c, const std::string &) {
        c.reply("150 Here it comes");
        c.sendDataThenCut(unixLine);
        c.reply("426 Connection closed; transfer aborted");
    };
    peer.on("MLSD", cut);
    peer.on("LIST", cut);
    const auto error = failureOf([&] { session()->listDirectoryLenient("/pub", {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::network);
}

TEST_F(FTPSessionListingTest, ListingOfExactly64MiBIsRead)
{
    const std::string head = "type=file; ";
    // The 11 bytes of the head, 67108851 letters and the CR LF make exactly 67108864 bytes, or 64
    // MiB. The limit itself is still allowed.
    std::string body = head + std::string(FTPSession::listingLimit - head.size() - 2, 'n') + "\r\n";
    ASSERT_EQ(body.size(), 67108864u);
    peer.on("MLSD", listing(std::move(body)));
    const ListingResult result = session()->listDirectoryLenient("/big", {});
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].name.size(), FTPSession::listingLimit - head.size() - 2);
}

TEST_F(FTPSessionListingTest, ListingOneByteOver64MiBIsRefusedAfterBothAttempts)
{
    // One byte too many, all of it blank lines: there is no entry that could be unreadable, so
    // only the size can cause the refusal.
    const std::string over(FTPSession::listingLimit + 1, '\n');
    peer.on("MLSD", listing(over));
    peer.on("LIST", listing(over));
    test::expectError(failureOf([&] { session()->listDirectoryLenient("/big", {}); }),
                      C::unsupportedOperation, std::nullopt,
                      "the listing of /big is larger than 64 MB and was not read");
    EXPECT_EQ(peer.commandsOf({"MLSD", "LIST"}).size(), 2u);
}

// Line ends are converted (CR LF to LF) before the listing is handed over; the limit is on what the server
// sent, so a listing of short CR LF lines cannot pass it by shrinking.
TEST_F(FTPSessionListingTest, ListingOverTheLimitOnTheWireIsRefusedHoweverItsLineEndsShrink)
{
    std::string over;
    over.reserve(FTPSession::listingLimit + 2);
    // Two bytes are added at a time and the limit is even, so the loop ends at the limit plus 2,
    // the size reserved above. With LF line ends alone, that would shrink to 33554433 bytes, well
    // under the limit.
    while (over.size() <= FTPSession::listingLimit)
        over += "\r\n";
    peer.on("MLSD", listing(over));
    peer.on("LIST", listing(over));
    test::expectError(failureOf([&] { session()->listDirectoryLenient("/big", {}); }),
                      C::unsupportedOperation, std::nullopt,
                      "the listing of /big is larger than 64 MB and was not read");
}

TEST_F(FTPSessionListingTest, ListingsShareOneSignIn)
{
    peer.on("MLSD", listing("type=file; a\r\n"));
    auto s = session();
    // Each round names a different folder, so one sign-in over one connection shows that the
    // session keeps its connection between requests.
    for (int i = 0; i < 10; ++i)
        s->listDirectoryLenient("/folder" + std::to_string(i), {});
    EXPECT_EQ(peer.commandsOf({"USER"}).size(), 1u);
    EXPECT_EQ(peer.connections(), 1);
}

TEST_F(FTPSessionListingTest, StatFindsTheNameExactly)
{
    // The second name is "cafe" followed by a combining accent, CC 81.
    peer.on("MLSD", listing("type=file;size=3; b.txt\r\ntype=file; cafe\xCC\x81\r\n"));
    auto s = session();
    const RemoteEntry entry = s->stat("/a/b.txt", {});
    EXPECT_EQ(entry.name, "b.txt");
    EXPECT_EQ(entry.size, 3);
    // Stat lists the parent folder and picks the name out of the result.
    EXPECT_EQ(peer.commandsOf({"CWD"}).front(), "CWD /a");
    // The name asked for uses the single character C3 A9, which looks the same as the one listed.
    // Names are compared byte for byte without Unicode normalisation, so it is not found.
    test::expectError(failureOf([&] { s->stat("/a/caf\xC3\xA9", {}); }), C::notFound, std::nullopt,
                      "/a/caf\xC3\xA9 is not there");
}

TEST_F(FTPSessionListingTest, StatOutsideTheReadablePart)
{
    // The line "broken" might have been the file asked for. Stat therefore cannot say that c.txt
    // is absent, and reports unsupportedOperation instead of notFound.
    peer.on("MLSD", listing("type=file; b.txt\r\nbroken\r\n"));
    test::expectError(failureOf([&] { session()->stat("/a/c.txt", {}); }), C::unsupportedOperation,
                      std::nullopt,
                      "/a/c.txt is not in the readable part of the listing, and 1 entries could not be read");
}

// The reply is the peer's answer to PWD, with the folder in quotes, and home is what the session
// must make of it.
struct HomeCase {
    const char *name;
    std::string reply;
    std::string home;
};

class FTPHomeFolderTest : public test::FtpPeerTest, public testing::WithParamInterface<HomeCase> {};

TEST_P(FTPHomeFolderTest, ComesFromTheEntryPath)
{
    peer.on("PWD", answer(GetParam().reply));
    EXPECT_EQ(session()->homeDirectory({}), GetParam().home);
}

// Only a path that begins with a slash is used as it stands. "C:/" and an empty path do not, so
// the home folder becomes "/".
INSTANTIATE_TEST_SUITE_P(EntryPaths, FTPHomeFolderTest,
                         testing::Values(HomeCase{"absolute", "257 \"/home/tester\" is current",
                                                  "/home/tester"},
                                         HomeCase{"driveLetter", "257 \"C:/\" is current", "/"},
                                         HomeCase{"empty", "257 \"\" is current", "/"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FTPSessionListingTest, CancelledBeforeTheRequestSendsNothing)
{
    std::stop_source stop;
    stop.request_stop();
    // The token is already stopped when the call begins, so the session must look at it before it
    // connects.
    test::expectError(failureOf([&] { session()->listDirectoryLenient("/pub", stop.get_token()); }),
                      C::cancelled, std::nullopt, "the operation was cancelled");
    EXPECT_EQ(peer.connections(), 0);
}

TEST_F(FTPSessionListingTest, CancelStopsARunningListing)
{
    peer.on("MLSD", stalling());
    std::stop_source stop;
    std::thread canceller([&] {
        // Waits until the peer has received MLSD, so that the stop meets a running request and not
        // the check made before one starts.
        test::eventually([&] { return !peer.commandsOf({"MLSD"}).empty(); });
        stop.request_stop();
    });
    const auto error = failureOf([&] { session()->listDirectoryLenient("/pub", stop.get_token()); });
    canceller.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::cancelled);
    // Code 42 is libcurl's result for a transfer aborted by a callback. Only the end is compared,
    // because a reply code may stand in front of it.
    EXPECT_TRUE(error->protocolCode().value_or("").ends_with("curl:42"));
    EXPECT_TRUE(peer.commandsOf({"LIST"}).empty()) << "a cancelled MLSD is not followed by LIST";
}

TEST_F(FTPSessionListingTest, SignInTextWithControlCharactersIsNeverSent)
{
    const std::string message =
        "the user name or password contains a line break or another control character, so it was not sent";
    // Sent as it is, the CR LF would end the USER line and make "SITE x" a command of its own.
    test::expectError(failureOf([&] { session("tester\r\nSITE x", "secret")->homeDirectory({}); }),
                      C::authentication, std::nullopt, message);
    // 7F is the delete character, which counts as a control character although it lies above the
    // printable ones.
    test::expectError(failureOf([&] { session("tester", "sec\x7Fret")->homeDirectory({}); }),
                      C::authentication, std::nullopt, message);
    // The space makes this no valid host name. The fault is in the address and not in the sign-in,
    // so the category differs from the two above.
    test::expectError(failureOf([&] { session("tester", "secret", "bad host")->homeDirectory({}); }),
                      C::protocolFailure, std::nullopt,
                      "the server address is not a host name or an IP address, so it was not used");
    EXPECT_EQ(peer.connections(), 0);
}

TEST_F(FTPSessionListingTest, PlainFtpNeverAsksForTLSAndFTPSRequiresIt)
{
    peer.on("MLSD", listing("type=file; a\r\n"));
    // The CA file does not exist, so this session would fail if it tried to load it.
    const auto plain = FTPSession::create(Endpoint::make("127.0.0.1", peer.port(), TransferProtocol::ftp),
                                          FTPCredentials{"tester", "secret", "/nonexistent/ca.pem"});
    EXPECT_EQ(plain->listDirectoryLenient("/", {}).entries.size(), 1u) << "the CA bundle is not used";
    EXPECT_TRUE(peer.commandsOf({"AUTH"}).empty());

    // Same peer, which has no answer scripted for AUTH, so the request for TLS is refused. The
    // session must then stop and not go on in plain text.
    const auto tls =
        FTPSession::create(Endpoint::make("127.0.0.1", peer.port(), TransferProtocol::ftpsExplicit),
                           FTPCredentials{"tester", "secret", std::nullopt});
    const auto error = failureOf([&] { tls->listDirectoryLenient("/", {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::trust) << "a server without TLS is refused";
    EXPECT_EQ(peer.commandsOf({"AUTH"}).front(), "AUTH TLS") << "the standard form is asked for first";
    // The peer counts both sessions together: one USER and one PASS from the plain session leave
    // none for the other.
    EXPECT_EQ(peer.commandsOf({"USER", "PASS"}).size(), 2u) << "the password went only to the plain session";
}

TEST_F(FTPSessionListingTest, FixedAnswersContactNothing)
{
    auto s = session();
    // Support has three states: yes, no and not yet known. The session can answer before it
    // connects, so what depends on the server is unknown at this point.
    EXPECT_TRUE(s->capabilities().supports(Capability::resumeDownload));
    EXPECT_EQ(s->capabilities().support(Capability::resumeUpload), Support::unknown);
    EXPECT_EQ(s->capabilities().support(Capability::timestamps), Support::unknown)
        << "known once the server has answered FEAT";
    EXPECT_FALSE(s->capabilities().supports(Capability::safeReplace));
    EXPECT_FALSE(s->freeSpace("/", {}));
    // These calls fail with fixed messages before any connection is made, as the count at the end
    // confirms.
    test::expectError(failureOf([&] { s->setPermissions(0644, "/a", {}); }), C::unsupportedOperation,
                      std::nullopt, "this adapter cannot change permissions");
    test::expectError(failureOf([&] { s->moveToTrash("/a", {}); }), C::unsupportedOperation, std::nullopt,
                      "this adapter has no bin to move /a to");
    test::expectError(failureOf([&] { s->setModificationTime(Date{}, "/a", {}); }), C::unsupportedOperation,
                      std::nullopt, "this location cannot have modification times set");
    EXPECT_EQ(s->queueLabel(), "app.corvane.ftp");
    EXPECT_EQ(peer.connections(), 0);
}

// The first request asks for the server's features once. A server that lists MFMT gets its dates set with
// it; one that lists MDTM but no MFMT gets the two-argument MDTM, and the first date set so is read back: a
// refusal, or a date the server did not keep, ends the tries for the session. A server that refuses FEAT or
// lists neither is never sent a date.
enum class PeerMdtm {
    keeps,   // takes the two-argument form and reports the date back
    refuses, // answers it as vsftpd does with mdtm_write off: the "file" is not there
    forgets, // says it set the date, but reports another
};

// The timestamps field is the state after listing but before any date is set. Where kept is false,
// the state must end as unsupported, even if the server listed the command.
struct FeatureCase {
    const char *name;
    std::vector<std::string> reply; // to FEAT; none: refused
    PeerMdtm mdtm;
    Support timestamps;                    // once the features are known
    std::vector<std::string> dateCommands; // sent for the two dates set, in order
    bool kept;                             // both dates set without a failure
    std::size_t readBacks;                 // MDTM with the path alone
};

class FTPSessionFeatureTest : public test::FtpPeerTest, public testing::WithParamInterface<FeatureCase> {};

TEST_P(FTPSessionFeatureTest, DatesAreSetWithTheCommandTheServerTakes)
{
    const FeatureCase &row = GetParam();
    // Without a script for FEAT, the peer refuses it, which is what an empty reply stands for.
    if (!row.reply.empty()) {
        peer.on("FEAT", [](FtpControl &c, const std::string &) {
            for (const std::string &line : GetParam().reply)
                c.reply(line);
        });
    }
    peer.on("MFMT", answer("213 Modify=20200102030405; x"));
    peer.on("MDTM", [](FtpControl &c, const std::string &argument) {
        const PeerMdtm mdtm = GetParam().mdtm;
        // The date has 14 digits, so in "20200102030405 /a/x y" the first space is at index 14. In
        // the path alone, "/a/x y", it is at index 4, which marks a request to read the date.
        if (argument.find(' ') == 14) // "YYYYMMDDHHMMSS path"
            c.reply(mdtm == PeerMdtm::refuses ? "550 Could not get file modification time."
                                              : "213 File modification time set.");
        else
            c.reply(mdtm == PeerMdtm::forgets ? "213 19990101000000" : "213 20200102030405");
    });
    peer.on("SIZE", answer("213 1"));
    peer.on("MLSD", listing("type=file;size=1; x\r\n"));
    auto s = session();
    s->listDirectoryLenient("/a", {});
    // The second listing gives the session a chance to ask for the features again; the count below
    // must stay at 1.
    s->listDirectoryLenient("/a", {});
    EXPECT_EQ(s->capabilities().support(Capability::timestamps), row.timestamps);
    EXPECT_EQ(peer.commandsOf({"FEAT"}).size(), 1u) << "asked once";

    using namespace std::chrono;
    // The commands carry whole seconds, and the expected text ends in 05: the 600 ms are cut off,
    // since rounding would give 06.
    const Date when{sys_days{2020y / 1 / 2} + 3h + 4min + 5s + 600ms};
    const auto first = test::caught<TransferError>([&] { s->setModificationTime(when, "/a/x y", {}); });
    // The second try shows what the session learned from the first: carry on with the command that
    // worked, or refuse without asking the server.
    const auto second = test::caught<TransferError>([&] { s->setModificationTime(when, "/a/x y", {}); });
    EXPECT_EQ(!first && !second, row.kept);
    // Holds for the rows where the server lists MDTM but the first date fails. From then on, the
    // session answers with its fixed message and sends nothing.
    if (second && row.timestamps == Support::supported) {
        EXPECT_EQ(second->message(), "this location cannot have modification times set") << "no second try";
    }
    // A failed first date overrides what FEAT promised, for the rest of the session.
    EXPECT_EQ(s->capabilities().support(Capability::timestamps),
              row.kept ? row.timestamps : Support::unsupported);
    // MFMT and MDTM lines are collected one after the other, not in the order they arrived. That
    // is enough here, because no row expects dates set with both.
    std::vector<std::string> sent = peer.commandsOf({"MFMT"});
    std::size_t readBacks = 0;
    for (const std::string &mdtm : peer.commandsOf({"MDTM"})) {
        // "MDTM " takes 5 characters and the date 14, so the space after a date is at index 19.
        // For "MDTM /a/x y" the first space found is at index 9, and the line counts as a
        // read-back.
        if (mdtm.find(' ', 5) == 19) // "MDTM YYYYMMDDHHMMSS path"
            sent.push_back(mdtm);
        else
            ++readBacks;
    }
    EXPECT_EQ(sent, row.dateCommands);
    EXPECT_EQ(readBacks, row.readBacks) << "only the first two-argument MDTM is read back";
}

// The path has a space in it and goes out unquoted, so the server has to take everything after the
// date as the path.
const std::string mfmtSet = "MFMT 20200102030405 /a/x y";
const std::string mdtmSet = "MDTM 20200102030405 /a/x y";
// MFF names "modify", but there is no MFMT line, so the session has to settle for MDTM.
const std::vector<std::string> listsMdtm{"211-Features:", " MDTM", " MFF modify;", "211 End"};

// The first row lists "mfmt" in lower case and MDTM beside it: feature names match whatever their
// case, and MFMT is preferred. Where the date is kept, two dates cause one read-back, because the
// first proves the command. A refused date has nothing to read back, and a forgotten one is found
// out by its single read-back. The last two rows send no date at all, although the peer would have
// accepted one.
INSTANTIATE_TEST_SUITE_P(
    Replies, FTPSessionFeatureTest,
    testing::Values(
        FeatureCase{"listsMfmt",
                    {"211-Features:", " SIZE", " mfmt", " MDTM", "211 End"},
                    PeerMdtm::keeps,
                    Support::supported,
                    {mfmtSet, mfmtSet},
                    true,
                    0},
        FeatureCase{
            "mdtmKeepsTheDate", listsMdtm, PeerMdtm::keeps, Support::supported, {mdtmSet, mdtmSet}, true, 1},
        FeatureCase{"mdtmRefused", listsMdtm, PeerMdtm::refuses, Support::supported, {mdtmSet}, false, 0},
        FeatureCase{"mdtmForgets", listsMdtm, PeerMdtm::forgets, Support::supported, {mdtmSet}, false, 1},
        FeatureCase{"noFeatures", {"211 No features"}, PeerMdtm::keeps, Support::unsupported, {}, false, 0},
        FeatureCase{"refused", {}, PeerMdtm::keeps, Support::unsupported, {}, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
