// The FTP session against the real test servers (scripts/test-servers.sh): vsftpd plain, with explicit and
// with implicit TLS (LIST only), pyftpdlib with MLSD and explicit TLS, and a certificate for another name.
// Each test works in a folder of its own under the servers' shared root and finds its own session in the
// servers' protocol logs by that folder's name.

#include "FTPAdapter/FTPSession.h"
#include "TransferCore/TransferError.h"
#include "tests/FTPAdapter/FtpTestServers.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using C = TransferErrorCategory;
using LogFormat = test::FtpLogFormat;
using test::commandsIn;
using test::LoggedCommand;
using test::passwordIn;

using ServerCase = test::FtpServerCase;

std::string sha256Of(const fs::path &file)
{
    return test::runCommand({"sha256sum", file.string()}).standardOutput.substr(0, 64);
}

std::string randomText(std::size_t size, std::mt19937_64 &random)
{
    std::string text(size, '\0');
    for (char &c : text)
        c = static_cast<char>(random());
    return text;
}

class ServerFtpTest : public testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override
    {
        CORVANE_REQUIRE_FTP_SERVER(server, GetParam());
        logPath_ = server.log;
        // Only what the server logs from now on is this test's: a long-lived log holds earlier sessions whose
        // process ids a session of this test may be given again.
        std::error_code missing;
        logStart_ = fs::file_size(logPath_, missing);
        if (missing)
            logStart_ = 0;
        user_ = server.credentials.username;
        root_ = server.root;
        folder_ = "/corvane-" + std::string(GetParam().name) + "-" + std::to_string(random_());
        session_ = FTPSession::create(server.endpoint, server.credentials);
        session_->makeDirectory(folder_, {});
    }

    void TearDown() override
    {
        if (!folder_.empty())
            fs::remove_all(fs::path(root_) / folder_.substr(1));
    }

    // Where `name` in the test's folder is, on the server and on this machine's disk.
    std::string remote(const std::string &name) const { return folder_ + "/" + name; }
    fs::path onDisk(const std::string &name) const { return fs::path(root_) / folder_.substr(1) / name; }
    std::chrono::sys_seconds diskTime(const std::string &name) const
    {
        using namespace std::chrono;
        return floor<seconds>(file_clock::to_sys(fs::last_write_time(onDisk(name))));
    }

    // The server's log from where it stood when the test began.
    std::string logSinceStart() const
    {
        std::ifstream in(logPath_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(logStart_));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The logged commands of the sessions that changed into the test's folder, in log order.
    std::vector<LoggedCommand> ownCommands() const
    {
        return test::commandsOfSessionsThatSent(commandsIn(logSinceStart(), GetParam().logFormat),
                                                "CWD " + folder_);
    }

    // Whether `first` and later `then` were logged, in one session or in any (`sameSession` false).
    bool loggedInOrder(const std::string &first, const std::string &then, bool sameSession) const
    {
        const auto commands = ownCommands();
        for (auto at = commands.begin(); at != commands.end(); ++at) {
            if (at->command != first)
                continue;
            for (auto later = std::next(at); later != commands.end(); ++later) {
                if (later->command == then && (!sameSession || later->session == at->session))
                    return true;
            }
        }
        return false;
    }

    std::string upload(const std::string &name, const std::string &content, std::int64_t offset = 0)
    {
        auto writer = session_->openWriter(remote(name), offset, {});
        for (std::size_t at = 0; at < content.size(); at += 1 << 20) {
            const std::string_view part = std::string_view(content).substr(at, 1 << 20);
            writer->write(std::span(reinterpret_cast<const std::uint8_t *>(part.data()), part.size()), {});
        }
        writer->finish({});
        writer->close();
        return sha256Of(onDisk(name));
    }

    std::string download(const std::string &name, std::int64_t offset, const fs::path &into)
    {
        auto reader = session_->openReader(remote(name), offset, {});
        std::ofstream out(into, std::ios::binary);
        for (Bytes chunk; !(chunk = reader->read(1 << 20, {})).empty();)
            out.write(reinterpret_cast<const char *>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size()));
        reader->close();
        out.close();
        return sha256Of(into);
    }

    std::mt19937_64 random_{std::random_device{}()};
    std::string logPath_, root_, folder_, user_;
    std::uintmax_t logStart_ = 0;
    std::shared_ptr<FTPSession> session_;
    test::TempFolder local_;
};

TEST_P(ServerFtpTest, ListsWithMlsdOrFallsBackToList)
{
    session_->makeDirectory(remote("sub"), {});
    upload("a file.txt", "12345");
    const ListingResult listing = session_->listDirectoryLenient(folder_, {});
    EXPECT_EQ(listing.unreadable, 0);
    std::map<std::string, RemoteEntry> byName;
    for (const auto &entry : listing.entries)
        byName[entry.name] = entry;
    ASSERT_EQ(byName.size(), 2u);
    EXPECT_EQ(byName["sub"].kind, RemoteEntry::Kind::directory);
    EXPECT_EQ(byName["a file.txt"].kind, RemoteEntry::Kind::file);
    EXPECT_EQ(byName["a file.txt"].size, 5);
    EXPECT_EQ(session_->stat(remote("a file.txt"), {}).size, 5);

    const bool sawList = loggedInOrder("MLSD", "LIST", true);
    if (GetParam().logFormat == LogFormat::vsftpd) {
        EXPECT_TRUE(sawList) << "vsftpd has no MLSD, so LIST follows it";
        EXPECT_TRUE(byName["a file.txt"].modifiedAt) << "LIST lines carry times too";
    } else {
        EXPECT_FALSE(sawList) << "the MLSD answer was used";
        EXPECT_TRUE(byName["a file.txt"].modifiedAt);
    }
}

// Listings carry the files' times as the server gives them: MLSD to the second; LIST to the minute for a
// recent file and to the day for an older one, listed with its year.
TEST_P(ServerFtpTest, ListingsCarryTheFilesTimes)
{
    using namespace std::chrono;
    upload("recent.txt", "1");
    upload("old.txt", "2");
    session_->makeDirectory(remote("folder"), {});
    const sys_seconds old{sys_days{2001y / 2 / 3} + 4h + 5min + 6s};
    fs::last_write_time(onDisk("old.txt"), file_clock::from_sys(old));

    std::map<std::string, RemoteEntry> byName;
    for (const auto &entry : session_->listDirectory(folder_, {}))
        byName[entry.name] = entry;
    ASSERT_EQ(byName.size(), 3u);
    const bool byList = GetParam().logFormat == LogFormat::vsftpd;
    const auto asListed = [&](sys_seconds time, bool hasYear) {
        if (!byList)
            return Date{time};
        return hasYear ? Date{floor<days>(time)} : Date{floor<minutes>(time)};
    };
    EXPECT_EQ(byName["recent.txt"].modifiedAt, asListed(diskTime("recent.txt"), false));
    EXPECT_EQ(byName["folder"].modifiedAt, asListed(diskTime("folder"), false));
    EXPECT_EQ(byName["old.txt"].modifiedAt, asListed(old, true));
}

// Looking up many names of one folder lists it at most once: files by their date and size (to the second),
// the rest from the listing; a name the session renames is looked at again, not answered from the listing.
TEST_P(ServerFtpTest, LooksUpEntriesWithoutListingTheFolderForEach)
{
    using namespace std::chrono;
    const sys_seconds old{sys_days{2001y / 2 / 3} + 4h + 5min + 6s};
    for (int index = 0; index < 5; ++index) {
        upload("file-" + std::to_string(index), std::string(static_cast<std::size_t>(index), 'x'));
        fs::last_write_time(onDisk("file-" + std::to_string(index)),
                            file_clock::from_sys(old + minutes{index}));
    }
    session_->makeDirectory(remote("folder"), {});
    // vsftpd refuses MLSD before its LIST, which counts as the one listing.
    const std::string listCommand = GetParam().logFormat == LogFormat::vsftpd ? "LIST" : "MLSD";
    const auto listsTheFolder = [&](const LoggedCommand &c) { return c.command.starts_with(listCommand); };
    const auto listingsBefore = std::ranges::count_if(ownCommands(), listsTheFolder);

    for (int index = 0; index < 5; ++index) {
        const RemoteEntry entry = session_->stat(remote("file-" + std::to_string(index)), {});
        EXPECT_EQ(entry.kind, RemoteEntry::Kind::file);
        EXPECT_EQ(entry.size, index);
        EXPECT_EQ(entry.modifiedAt, Date{old + minutes{index}});
    }
    EXPECT_EQ(session_->stat(remote("folder"), {}).kind, RemoteEntry::Kind::directory);
    for (int index = 0; index < 5; ++index) {
        const auto missing = test::caught<TransferError>(
            [&] { session_->stat(remote("missing-" + std::to_string(index)), {}); });
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->category(), TransferErrorCategory::notFound);
    }
    const auto listings = std::ranges::count_if(ownCommands(), listsTheFolder);
    EXPECT_LE(listings - listingsBefore, 1);

    session_->rename(remote("folder"), remote("moved"), {});
    const auto moved = test::caught<TransferError>([&] { session_->stat(remote("folder"), {}); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->category(), TransferErrorCategory::notFound);
    EXPECT_EQ(session_->stat(remote("moved"), {}).kind, RemoteEntry::Kind::directory);
}

// pyftpdlib offers MFMT in its FEAT reply. vsftpd does not, but takes MDTM's two-argument form (its
// mdtm_write is on by default), which the first date set tries and reads back. A writer asked for a date and
// setModificationTime set it on both, each with the command its server takes.
TEST_P(ServerFtpTest, SetsTimesWithTheCommandTheServerTakes)
{
    using namespace std::chrono;
    const bool mfmt = GetParam().logFormat == LogFormat::pyftpdlib;
    EXPECT_EQ(session_->capabilities().support(Capability::timestamps), Support::supported)
        << "learnt with the first request";
    const sys_seconds when{sys_days{2020y / 1 / 2} + 3h + 4min + 5s};

    auto writer = session_->openWriter(remote("kept.txt"), 0, {});
    const std::string content = "abc";
    writer->write(std::span(reinterpret_cast<const std::uint8_t *>(content.data()), content.size()), {});
    EXPECT_TRUE(writer->setModificationTimeAtFinish(Date{when}));
    writer->finish({});
    writer->close();
    EXPECT_EQ(diskTime("kept.txt"), when);

    upload("later.txt", "x");
    const sys_seconds later = when + days{400};
    session_->setModificationTime(Date{later}, remote("later.txt"), {});
    EXPECT_EQ(diskTime("later.txt"), later);
    EXPECT_EQ(session_->stat(remote("later.txt"), {}).modifiedAt, Date{later}) << "read back over FTP";
    EXPECT_TRUE(session_->capabilities().supports(Capability::timestamps));

    const std::string verb = mfmt ? "MFMT " : "MDTM ";
    std::vector<std::string> sent;
    for (const LoggedCommand &logged : ownCommands()) {
        if (logged.command.starts_with(verb) && logged.command.find(' ', 5) == 19)
            sent.push_back(logged.command);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{verb + "20200102030405 " + remote("kept.txt"),
                                              verb + "20210205030405 " + remote("later.txt")}));
}

// An upload told its source's mode keeps the source's execute bits and keeps a private file private with SITE
// CHMOD (every test server takes it); a source whose mode would not change the server's 0644 sends nothing.
TEST_P(ServerFtpTest, UploadTakesTheSourcesModeWhereItDiffers)
{
    struct ModeCase {
        const char *name;
        std::uint16_t source;
        fs::perms arrives;
        const char *command; // sent after the upload, if any
    };
    for (const ModeCase &mode : {ModeCase{"script.sh", 0744, fs::perms(0744), "SITE CHMOD 744 "},
                                 ModeCase{"tool", 0750, fs::perms(0750), "SITE CHMOD 750 "},
                                 ModeCase{"private.txt", 0600, fs::perms(0600), "SITE CHMOD 600 "},
                                 ModeCase{"notes.txt", 0644, fs::perms(0644), nullptr}}) {
        SCOPED_TRACE(mode.name);
        auto writer = session_->openWriter(remote(mode.name), 0, {});
        writer->limitFinishedMode(mode.source);
        const std::string content = "#!/bin/sh\necho hi\n";
        writer->write(std::span(reinterpret_cast<const std::uint8_t *>(content.data()), content.size()), {});
        writer->finish({});
        writer->close();
        EXPECT_EQ(fs::status(onDisk(mode.name)).permissions(), mode.arrives);
        std::optional<std::string> sent;
        for (const LoggedCommand &logged : ownCommands()) {
            if (logged.command.starts_with("SITE CHMOD") && logged.command.ends_with(remote(mode.name)))
                sent = logged.command;
        }
        EXPECT_EQ(sent, mode.command ? std::optional(mode.command + remote(mode.name)) : std::nullopt);
    }
}

TEST_P(ServerFtpTest, ReadsAndWritesByteIdentically)
{
    const std::string content = randomText(6 * 1024 * 1024 + 123, random_);
    const fs::path original = local_ / "original.bin";
    std::ofstream(original, std::ios::binary) << content;
    EXPECT_EQ(upload("copy.bin", content), sha256Of(original));
    EXPECT_EQ(download("copy.bin", 0, local_ / "back.bin"), sha256Of(original));
}

// A short upload is sent and closed before the server starts reading; over TLS 1.3 the server's first
// write (its session tickets) then met a closed socket, and the reset cost it the end of the file.
TEST_P(ServerFtpTest, ShortUploadsArriveWhole)
{
    for (int i = 0; i < 8; ++i) {
        const std::string content = randomText(130000, random_);
        const fs::path original = local_ / "short.bin";
        std::ofstream(original, std::ios::binary) << content;
        EXPECT_EQ(upload("short.bin", content), sha256Of(original)) << "upload " << i;
    }
}

TEST_P(ServerFtpTest, ResumesADownloadWithRest)
{
    const std::string content = randomText(100000, random_);
    upload("resume-down.bin", content);
    const fs::path tail = local_ / "tail.bin";
    std::ofstream(local_ / "expected-tail.bin", std::ios::binary) << content.substr(40000);
    EXPECT_EQ(download("resume-down.bin", 40000, tail), sha256Of(local_ / "expected-tail.bin"));
    const bool sawRest = loggedInOrder("REST 40000", "RETR resume-down.bin", true);
    EXPECT_TRUE(sawRest) << "REST 40000 then RETR in the server's log";
}

TEST_P(ServerFtpTest, ResumesAnUploadWithAppe)
{
    const std::string content = randomText(200000, random_);
    upload("resume-up.bin", content.substr(0, 70000));
    upload("resume-up.bin", content.substr(70000), 70000);
    const fs::path whole = local_ / "whole.bin";
    std::ofstream(whole, std::ios::binary) << content;
    EXPECT_EQ(sha256Of(onDisk("resume-up.bin")), sha256Of(whole));
    const bool sawAppend = loggedInOrder("SIZE resume-up.bin", "APPE resume-up.bin", false);
    EXPECT_TRUE(sawAppend) << "SIZE then APPE in the server's log";

    const auto refused = test::caught<TransferError>([&] { upload("resume-up.bin", "more", 1); });
    EXPECT_TRUE(refused && refused->category() == C::unsupportedOperation)
        << "no append at an offset the server's file does not end at";
    EXPECT_EQ(sha256Of(onDisk("resume-up.bin")), sha256Of(whole));
}

// A transfer stopped midway ends as the executor ends it: a stop while it runs, then its writer or reader
// goes unfinished. Transfers run on connections of their own beside the session's command connection, which
// the panes list with: that one goes on, and so does the next transfer.
TEST_P(ServerFtpTest, ATransferStoppedMidwayLeavesTheSessionWorking)
{
    const std::string content = randomText(4 * 1024 * 1024, random_);
    const auto bytes = [&](std::size_t count) {
        return std::span(reinterpret_cast<const std::uint8_t *>(content.data()), count);
    };
    session_->listDirectoryLenient(folder_, {}); // the command connection is signed in first
    std::stop_source stopUpload;
    auto writer = session_->openWriter(remote("stopped-up.bin"), 0, stopUpload.get_token());
    writer->write(bytes(1 << 20), stopUpload.get_token());
    stopUpload.request_stop();
    const auto stopped =
        test::caught<TransferError>([&] { writer->write(bytes(1 << 20), stopUpload.get_token()); });
    EXPECT_TRUE(stopped && stopped->category() == C::cancelled);
    writer.reset();
    upload("whole.bin", content);
    std::stop_source stopDownload;
    auto reader = session_->openReader(remote("whole.bin"), 0, stopDownload.get_token());
    EXPECT_FALSE(reader->read(1 << 16, stopDownload.get_token()).empty());
    stopDownload.request_stop();
    reader.reset();

    EXPECT_FALSE(session_->connectionEnded());
    const ListingResult listing = session_->listDirectoryLenient(folder_, {});
    EXPECT_TRUE(std::ranges::any_of(listing.entries,
                                    [](const RemoteEntry &entry) { return entry.name == "whole.bin"; }));
    upload("next.bin", "next");
    EXPECT_EQ(fs::file_size(onDisk("next.bin")), 4u);
}

TEST_P(ServerFtpTest, TenListingsShareOneSignIn)
{
    for (int i = 0; i < 10; ++i)
        session_->makeDirectory(remote("d" + std::to_string(i)), {});
    for (int i = 0; i < 10; ++i)
        session_->listDirectoryLenient(remote("d" + std::to_string(i)), {});
    const auto commands = ownCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_TRUE(std::all_of(commands.begin(), commands.end(), [&](const LoggedCommand &c) {
        return c.session == commands.front().session;
    })) << "every request of the session on one signed-in connection";
    if (GetParam().logFormat == LogFormat::pyftpdlib) {
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                                [&](const LoggedCommand &c) { return c.command == "USER " + user_; }),
                  1);
    }
}

TEST_P(ServerFtpTest, DeletesRenamesAndReportsMissingFiles)
{
    session_->makeDirectory(remote("full"), {});
    upload("full/inside.txt", "x");
    upload("gone.txt", "y");
    session_->rename(remote("gone.txt"), remote("moved.txt"), {});
    EXPECT_EQ(session_->stat(remote("moved.txt"), {}).size, 1);
    session_->remove(remote("moved.txt"), {});
    const auto missing = test::caught<TransferError>([&] { session_->stat(remote("moved.txt"), {}); });
    EXPECT_TRUE(missing && missing->category() == C::notFound);
    try {
        session_->remove(remote("full"), {});
        ADD_FAILURE() << "a folder with a file in it was deleted";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), C::permissionDenied);
    }
    session_->remove(remote("full/inside.txt"), {});
    session_->remove(remote("full"), {});
    EXPECT_FALSE(fs::exists(onDisk("full")));

    auto reader = session_->openReader(remote("nothing.bin"), 0, {});
    try {
        reader->read(10, {});
        ADD_FAILURE() << "a missing file was read";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), C::notFound);
    }
}

TEST_P(ServerFtpTest, NeverWritesThePasswordToTheConsole)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    session_->listDirectoryLenient(folder_, {});
    upload("quiet.txt", "x");
    upload("quiet.txt", "y", 1);
    const std::string printed =
        testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << "libcurl's verbose output is off";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerFtpTest,
    testing::Values(ServerCase{"plain", "CORVANE_TEST_FTP_PORT_PLAIN", TransferProtocol::ftp,
                               "CORVANE_TEST_FTP_LOG", LogFormat::vsftpd},
                    ServerCase{"explicitTLS", "CORVANE_TEST_FTP_PORT_EXPLICIT",
                               TransferProtocol::ftpsExplicit, "CORVANE_TEST_FTP_LOG", LogFormat::vsftpd},
                    ServerCase{"implicitTLS", "CORVANE_TEST_FTP_PORT_IMPLICIT",
                               TransferProtocol::ftpsImplicit, "CORVANE_TEST_FTP_LOG", LogFormat::vsftpd},
                    ServerCase{"mlsdExplicitTLS", "CORVANE_TEST_FTP_MLSD_PORT",
                               TransferProtocol::ftpsExplicit, "CORVANE_TEST_FTP_MLSD_LOG",
                               LogFormat::pyftpdlib}),
    [](const auto &info) { return std::string(info.param.name); });

// vsftpd takes the pre-standard "AUTH SSL" too, so only its log tells which form was asked for. The session
// signs in under a name of its own (and fails): the process that logged that name logged its AUTH as well.
TEST(ServerFtpsTest, AsksForTlsTheStandardWayFirst)
{
    CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_FTP_HOST");
    CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_FTP_PORT_EXPLICIT");
    CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_FTP_LOG");
    CORVANE_REQUIRE_SERVER_VAR(ca, "CORVANE_TEST_CA_CERT");
    const std::string user = "corvane-auth-" + std::to_string(std::random_device{}());
    const auto session =
        FTPSession::create(Endpoint::make(host, std::stoll(port), TransferProtocol::ftpsExplicit),
                           FTPCredentials{user, "wrong", ca});
    const auto refused = test::caught<TransferError>([&] { session->listDirectoryLenient("/", {}); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->category(), C::authentication);

    const auto logged = commandsIn(test::fileText(log), LogFormat::vsftpd);
    const auto signIn = std::find_if(logged.begin(), logged.end(),
                                     [&](const LoggedCommand &c) { return c.command == "USER " + user; });
    ASSERT_NE(signIn, logged.end());
    std::vector<std::string> asked;
    for (const LoggedCommand &c : logged) {
        if (c.session == signIn->session && c.command.starts_with("AUTH "))
            asked.push_back(c.command);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"AUTH TLS"}));
}

struct RefusalCase {
    const char *name;
    const char *portVariable;
    TransferProtocol protocol;
    bool withCA;
    C category;
};

class ServerFtpRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ServerFtpRefusalTest, RefusesBeforeSigningIn)
{
    CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_FTP_HOST");
    CORVANE_REQUIRE_SERVER_VAR(port, GetParam().portVariable);
    CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_FTP_USER");
    CORVANE_REQUIRE_SERVER_VAR(passwordFile, "CORVANE_TEST_FTP_PASSWORD_FILE");
    CORVANE_REQUIRE_SERVER_VAR(ca, "CORVANE_TEST_CA_CERT");
    auto session = FTPSession::create(
        Endpoint::make(host, std::stoll(port), GetParam().protocol),
        FTPCredentials{user, passwordIn(passwordFile), GetParam().withCA ? std::optional(ca) : std::nullopt});
    try {
        session->listDirectoryLenient("/", {});
        ADD_FAILURE() << "the listing was made";
    } catch (const TransferError &error) {
        EXPECT_EQ(toString(error.category()), toString(GetParam().category)) << error.message();
        EXPECT_TRUE(error.protocolCode()) << error.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Connections, ServerFtpRefusalTest,
    testing::Values(RefusalCase{"explicitWithoutCA", "CORVANE_TEST_FTP_PORT_EXPLICIT",
                                TransferProtocol::ftpsExplicit, false, C::trust},
                    RefusalCase{"implicitWithoutCA", "CORVANE_TEST_FTP_PORT_IMPLICIT",
                                TransferProtocol::ftpsImplicit, false, C::trust},
                    RefusalCase{"mlsdWithoutCA", "CORVANE_TEST_FTP_MLSD_PORT", TransferProtocol::ftpsExplicit,
                                false, C::trust},
                    RefusalCase{"certificateForAnotherName", "CORVANE_TEST_FTP_PORT_WRONG_NAME",
                                TransferProtocol::ftpsExplicit, true, C::trust},
                    RefusalCase{"explicitTLSOnAPlainServer", "CORVANE_TEST_FTP_PORT_PLAIN",
                                TransferProtocol::ftpsExplicit, true, C::trust},
                    RefusalCase{"plainOnATLSOnlyServer", "CORVANE_TEST_FTP_PORT_EXPLICIT",
                                TransferProtocol::ftp, true, C::authentication}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
