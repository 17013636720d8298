// The SFTP file service against the test sshd: every operation's main path, its refusals and their texts.

#include "LocalFS/LocalFileService.h"
#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CaughtError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace corvane {
namespace {

using test::caught;
using test::commandsStartedOn;
using test::errorOf;
using test::logSize;
using test::SftpConnectionsMade;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Checks the SFTP session one operation at a time: a test lays out files in the server's folder
// through the local file system, calls the session, and looks at the result on disk or at the
// error thrown. Refusals go through expectError, which compares the category, the protocol code
// and the whole text, and wants no side named, since a lone session does not know whether it is
// source or target. Two tables run their operations against a path that does not exist and against
// a closed session. The helpers namesOf and modeOf make listings and modes comparable.
void expectError(const TransferError &error, TransferErrorCategory category,
                 const std::optional<std::string> &code, const std::string &message)
{
    EXPECT_EQ(error.category(), category) << error.message();
    EXPECT_EQ(error.protocolCode(), code);
    EXPECT_EQ(error.message(), message);
    EXPECT_EQ(error.side(), std::nullopt);
}

// Sorted, because a server may list a folder in whatever order its file system gives; expected
// names below are therefore written in byte order, with ".hidden" ahead of "a.txt".
std::vector<std::string> namesOf(const std::vector<RemoteEntry> &entries)
{
    std::vector<std::string> names;
    for (const RemoteEntry &entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Uses lstat, so a link would show its own mode. The file type bits are still in the result, and
// callers mask them off or test them with S_ISDIR.
mode_t modeOf(const std::string &path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode;
}

class ServerSftpSessionTests : public test::SftpServerTest {};

TEST_F(ServerSftpSessionTests, AnswersItsCapabilitiesWithoutTheConnection)
{
    const std::shared_ptr<SFTPSession> commanding =
        openSftpSession(server, server.port, {}, ServerCommands::allowed);
    // Both sessions are closed before they are asked, so an answer that needed the server could
    // not arrive.
    session->close();
    commanding->close();
    for (const auto &each : {session, commanding}) {
        const Capabilities capabilities = each->capabilities();
        for (Capability supported :
             {Capability::list, Capability::stat, Capability::read, Capability::write, Capability::mkdir,
              Capability::rename, Capability::remove, Capability::permissions, Capability::timestamps,
              Capability::resumeDownload, Capability::resumeUpload, Capability::safeReplace})
            EXPECT_EQ(capabilities.support(supported), Support::supported) << toString(supported);
        // Read with at, which throws when the key is absent: the session has to state that it does
        // not know, not merely leave the capability out.
        EXPECT_EQ(capabilities.values.at(Capability::atomicReplace), Support::unknown);
    }
    EXPECT_EQ(session->capabilities().support(Capability::serverChecksum), Support::unsupported)
        << "without the profile's permission to run commands";
    EXPECT_EQ(commanding->capabilities().support(Capability::serverChecksum), Support::supported);
}

// Without the profile's permission nothing is run on the server: the checksum fails at once as unsupported
// (its callers read the file instead), and the server's log shows no command for the connection.
TEST_F(ServerSftpSessionTests, ChecksumWithoutPermissionRunsNothingOnTheServer)
{
    const std::string file = folder->makeFile("kept", "abcdefghij");
    // Taken before the session opens, so that the count below starts after whatever earlier tests
    // left in the log.
    const std::uintmax_t logStart = logSize(server.log);
    const std::shared_ptr<SFTPSession> plain = openSftpSession(server, server.port);
    // Read straight after opening, while this session's connection is still the last one made. The
    // port then picks its lines out of the shared log.
    const int port = SftpConnectionsMade::lastPort();

    const auto refused = caught<TransferError>([&] { plain->checksum(file, 4, {}); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->category(), TransferErrorCategory::unsupportedOperation);
    EXPECT_EQ(plain->stat(file, {}).size, 10) << "the session goes on working";
    plain->close();
    EXPECT_EQ(commandsStartedOn(server.log, logStart, port), 0);
}

// With the permission the server digests its own file, so that a resume's prefix check costs no transfer of
// the prefix.
TEST_F(ServerSftpSessionTests, ChecksumIsTheServersSha256OfTheFileOrItsPrefixAndAMissingFileFails)
{
    // The space and the apostrophe would split or end a shell word if the path went into the
    // command without proper quoting.
    const std::string file = folder->makeFile("it's here", "abcdefghij");
    const std::uintmax_t logStart = logSize(server.log);
    const std::shared_ptr<SFTPSession> commanding =
        openSftpSession(server, server.port, {}, ServerCommands::allowed);
    const int port = SftpConnectionsMade::lastPort();
    LocalFileService disk;
    // The server's folder lies on this machine, so the local service can digest the same file and
    // give the expected value.
    EXPECT_EQ(commanding->checksum(file, std::nullopt, {}), disk.checksum(file, std::nullopt, {}));
    EXPECT_EQ(commanding->checksum(file, 4, {}), disk.checksum(file, 4, {}));
    // Prefixes "abcd" and "abcde" must differ; a command that ignored the length would digest the
    // whole file both times and give equal values.
    EXPECT_NE(commanding->checksum(file, 4, {}), commanding->checksum(file, 5, {}));
    EXPECT_THROW(commanding->checksum(folder->path() + "/missing", 4, {}), TransferError);
    EXPECT_EQ(commanding->listDirectory(folder->path(), {}).size(), 1u) << "the session goes on working";
    commanding->close();
    // One whole-file digest, the prefix of 4, the pair of 4 and 5, and the missing file make 1 + 1
    // + 2 + 1 = 5. The failed checksum counts too, since its command was started, and the listing
    // adds none.
    EXPECT_EQ(commandsStartedOn(server.log, logStart, port), 5) << "one command per checksum";
}

TEST_F(ServerSftpSessionTests, HomeDirectoryIsTheAccountsHome)
{
    const passwd *account = ::getpwnam(server.user.c_str());
    // Fatal, because the next line reads through the pointer, which is null for an account this
    // machine does not know.
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(session->homeDirectory({}), account->pw_dir);
}

TEST_F(ServerSftpSessionTests, ListsEveryEntryWithItsKindSizeTimeAndPermissions)
{
    const std::string file = folder->makeFile("a.txt", "hello");
    ::chmod(file.c_str(), 04640);
    folder->makeFolder("sub");
    folder->makeFile(".hidden", "");
    std::filesystem::create_symlink("sub", *folder / "link");
    folder->giveToAccount(*folder / "link");
    struct stat status {};
    ::stat(file.c_str(), &status);

    // The lenient listing returns the readable entries together with a count of the names it had
    // to leave out; the strict one throws when that count is not zero.
    const ListingResult listing = session->listDirectoryLenient(folder->path(), {});
    EXPECT_EQ(listing.unreadable, 0);
    EXPECT_THAT(namesOf(listing.entries), ElementsAre(".hidden", "a.txt", "link", "sub"));
    // The checks below apply only to names that turn up, so the exact list of names above is what
    // guarantees that none of them is passed over.
    for (const RemoteEntry &entry : listing.entries) {
        if (entry.name == "a.txt") {
            EXPECT_EQ(entry.kind, RemoteEntry::Kind::file);
            EXPECT_EQ(entry.size, 5);
            // The leading 4 is the set-user-ID bit: permissions must keep the special bits and not
            // just the nine for reading, writing and executing.
            EXPECT_EQ(entry.permissions, 04640);
            // The protocol version OpenSSH speaks carries times in whole seconds, so only tv_sec
            // of the file's time can be expected.
            EXPECT_EQ(entry.modifiedAt, Date(std::chrono::seconds(status.st_mtim.tv_sec)));
        }
        if (entry.name == "sub") {
            EXPECT_EQ(entry.kind, RemoteEntry::Kind::directory);
        }
        if (entry.name == "link") {
            EXPECT_EQ(entry.kind, RemoteEntry::Kind::symlink);
        }
    }
    // Compares whole entries in the order they came, so with nothing unreadable both listings must
    // agree in order as well as in content.
    EXPECT_EQ(session->listDirectory(folder->path(), {}), listing.entries);
}

TEST_F(ServerSftpSessionTests, CountsNamesThatAreNotUtf8AndTheStrictListingRefusesThem)
{
    folder->makeFile("a", "");
    // The byte 0xff occurs in no valid UTF-8 text, yet Linux accepts it in a file name. The escape
    // ends at the dash, which is not a hexadecimal digit.
    folder->makeFile(std::string("bad-\xff-name"), "");

    const ListingResult listing = session->listDirectoryLenient(folder->path(), {});
    EXPECT_THAT(namesOf(listing.entries), ElementsAre("a"));
    EXPECT_EQ(listing.unreadable, 1);

    // The count goes into the text as it is, without a singular form, hence "1 entries".
    expectError(errorOf([&] { session->listDirectory(folder->path(), {}); }),
                TransferErrorCategory::unsupportedOperation, std::nullopt,
                "1 entries in " + folder->path() +
                    " have names that are not valid UTF-8, so the listing would be incomplete");
}

TEST_F(ServerSftpSessionTests, ListsAnEmptyFolderAsNothing)
{
    // OpenSSH sends "." and ".." even for an empty folder; they must neither be listed nor counted
    // as unreadable.
    const ListingResult listing = session->listDirectoryLenient(folder->path(), {});
    EXPECT_THAT(listing.entries, IsEmpty());
    EXPECT_EQ(listing.unreadable, 0);
    EXPECT_THAT(session->listDirectory(folder->path(), {}), IsEmpty());
}

TEST_F(ServerSftpSessionTests, StatReportsTheEntryItselfNamedAfterTheLastComponent)
{
    folder->makeFile("f", "12345678");
    folder->makeFolder("d");
    std::filesystem::create_symlink("d", *folder / "to-d");

    const RemoteEntry file = session->stat(*folder / "f", {});
    EXPECT_EQ(file.name, "f");
    EXPECT_EQ(file.kind, RemoteEntry::Kind::file);
    EXPECT_EQ(file.size, 8);

    // Trailing slashes do not count as a component, so "d//" is named "d" and not with an empty
    // name.
    const RemoteEntry directory = session->stat(*folder / "d//", {});
    EXPECT_EQ(directory.name, "d");
    EXPECT_EQ(directory.kind, RemoteEntry::Kind::directory);

    EXPECT_EQ(session->stat(*folder / "to-d", {}).kind, RemoteEntry::Kind::symlink);
    // The root has no last component, so it keeps the slash as its name.
    EXPECT_EQ(session->stat("/", {}).name, "/");
}

TEST_F(ServerSftpSessionTests, MakesOneFolderWithMode755)
{
    session->makeDirectory(*folder / "new", {});
    EXPECT_TRUE(S_ISDIR(modeOf(*folder / "new")));
    // The server's umask is applied to the mode asked for, so 0755 arrives whole under a umask
    // such as 022 but would not under 077.
    EXPECT_EQ(modeOf(*folder / "new") & 0777, 0755u);
}

TEST_F(ServerSftpSessionTests, DeletesFilesEmptyFoldersAndLinksButNeverALinksTarget)
{
    folder->makeFile("f", "x");
    folder->makeFolder("empty");
    folder->makeFolder("target");
    folder->makeFile("target/kept", "x");
    std::filesystem::create_symlink("target", *folder / "link");
    folder->giveToAccount(*folder / "link");

    for (const char *name : {"f", "empty", "link"}) {
        session->remove(*folder / name, {});
        // Uses symlink_status, which does not follow the link. A plain exists would also report
        // false for a link left behind whose target had been deleted, and so hide the very mistake
        // this test looks for.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(*folder / name))) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(*folder / "target/kept"));
}

TEST_F(ServerSftpSessionTests, RenamesWithinTheServer)
{
    folder->makeFile("from", "content");
    session->rename(*folder / "from", *folder / "to", {});
    EXPECT_FALSE(std::filesystem::exists(*folder / "from"));
    EXPECT_EQ(test::contentOf(*folder / "to"), "content");
}

TEST_F(ServerSftpSessionTests, SetsPermissionsAsGiven)
{
    const std::string file = folder->makeFile("f", "x");
    session->setPermissions(0600, file, {});
    EXPECT_EQ(modeOf(file) & 07777, 0600u);
    // Includes the set-group-ID bit. Linux drops that bit when an unprivileged owner is not in the
    // file's group, so the file has to belong to one of the account's groups.
    session->setPermissions(02751, file, {});
    EXPECT_EQ(modeOf(file) & 07777, 02751u);
}

TEST_F(ServerSftpSessionTests, SetsTheModificationTimeAndKeepsTheAccessTime)
{
    const std::string file = folder->makeFile("f", "x");
    // The access time comes first and the modification time second. They differ, so swapping them
    // would show in the checks below.
    const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);

    // The 750 milliseconds are cut off and not rounded: 1234567890 is expected on disk, not
    // 1234567891.
    session->setModificationTime(Date(std::chrono::seconds(1234567890) + std::chrono::milliseconds(750)),
                                 file, {});
    struct stat status {};
    ::stat(file.c_str(), &status);
    EXPECT_EQ(status.st_mtim.tv_sec, 1234567890);
    // The protocol sets both times in one request, so the session has to read the access time and
    // send it back unchanged.
    EXPECT_EQ(status.st_atim.tv_sec, 1000000000);

    // One day before 1970 cannot be sent, as the protocol's seconds are unsigned. It becomes 0 and
    // does not wrap round to a date far in the future.
    session->setModificationTime(Date(std::chrono::seconds(-86400)), file, {});
    ::stat(file.c_str(), &status);
    EXPECT_EQ(status.st_mtim.tv_sec, 0);
}

TEST_F(ServerSftpSessionTests, FreeSpaceComesFromTheServersFileSystemStatistics)
{
    struct statvfs statistics {};
    ASSERT_EQ(::statvfs(folder->path().c_str(), &statistics), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. It is widened
    // before the multiplication so that the product is computed in 64 bits.
    const auto expected = static_cast<std::int64_t>(statistics.f_bavail) * statistics.f_frsize;
    const std::optional<std::int64_t> free = session->freeSpace(folder->path(), {});
    ASSERT_TRUE(free.has_value());
    // Other programs write to the same disk meanwhile; the two figures agree to within 256 MiB.
    EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(expected), 256.0 * 1024 * 1024);
    // A path that cannot be measured gives no figure instead of an error.
    EXPECT_EQ(session->freeSpace(*folder / "missing", {}), std::nullopt);
}

TEST_F(ServerSftpSessionTests, ReplacesByMovingTheOldFileAsideAndDeletingIt)
{
    folder->makeFile("target", "old");
    folder->makeFile("finished", "new");
    session->replaceAtomically(*folder / "finished", *folder / "target", {});
    EXPECT_EQ(test::contentOf(*folder / "target"), "new");
    // Only the target may remain: the finished file has taken its name, and the old file's
    // temporary name is gone too.
    EXPECT_THAT(namesOf(session->listDirectory(folder->path(), {})), ElementsAre("target"));
}

TEST_F(ServerSftpSessionTests, ReplaceOfAMissingFileFailsAndLeavesTheFinishedFile)
{
    folder->makeFile("finished", "new");
    // The first step moves the target aside, and it is this rename that fails. The error therefore
    // names the target, and the finished file has not been touched.
    expectError(errorOf([&] { session->replaceAtomically(*folder / "finished", *folder / "target", {}); }),
                TransferErrorCategory::notFound, "sftp:2", "rename failed for " + *folder / "target");
    EXPECT_THAT(namesOf(session->listDirectory(folder->path(), {})), ElementsAre("finished"));
}

TEST_F(ServerSftpSessionTests, ReplaceWhoseSecondRenameFailsMovesTheOldFileBack)
{
    folder->makeFile("target", "old");
    // Here the target is moved aside successfully and the second rename fails on its missing
    // source, so the error names that source. The old content then has to come back under its own
    // name.
    expectError(errorOf([&] { session->replaceAtomically(*folder / "missing", *folder / "target", {}); }),
                TransferErrorCategory::notFound, "sftp:2", "rename failed for " + *folder / "missing");
    EXPECT_EQ(test::contentOf(*folder / "target"), "old");
    EXPECT_THAT(namesOf(session->listDirectory(folder->path(), {})), ElementsAre("target"));
}

TEST_F(ServerSftpSessionTests, RefusesToDeleteAFolderWithContentsAndKeepsThem)
{
    folder->makeFolder("full");
    folder->makeFile("full/inside", "x");
    // The server answers with its general failure status, which tells nothing of the cause, so the
    // category is protocolFailure and not something more exact.
    expectError(errorOf([&] { session->remove(*folder / "full", {}); }),
                TransferErrorCategory::protocolFailure, "sftp:4", "delete failed for " + *folder / "full");
    EXPECT_TRUE(std::filesystem::exists(*folder / "full/inside"));
}

TEST_F(ServerSftpSessionTests, RefusesARenameOntoAnExistingFile)
{
    folder->makeFile("from", "a");
    folder->makeFile("to", "b");
    // The error names the source although the taken name is the other one. A rename with POSIX
    // behaviour would have replaced "to" without a word, which the content check below would
    // reveal.
    expectError(errorOf([&] { session->rename(*folder / "from", *folder / "to", {}); }),
                TransferErrorCategory::protocolFailure, "sftp:4", "rename failed for " + *folder / "from");
    EXPECT_EQ(test::contentOf(*folder / "to"), "b");
}

// One row per operation on a path that does not exist: the operation text of its error.
struct MissingPathCase {
    const char *name;
    // The words the error text opens with, ahead of " failed for " and the path.
    const char *operation;
    std::function<void(FileService &, const std::string &)> call;
};

class ServerSftpMissingPathTests : public test::SftpServerTest,
                                   public ::testing::WithParamInterface<MissingPathCase> {};

TEST_P(ServerSftpMissingPathTests, FailsWithNotFoundNamingTheOperationAndPath)
{
    // The parent is missing as well as the last component. With only the last one missing,
    // makeDirectory and openWriter would create it and succeed.
    const std::string missing = *folder / "no/such";
    expectError(errorOf([&] { GetParam().call(*session, missing); }), TransferErrorCategory::notFound,
                "sftp:2", std::string(GetParam().operation) + " failed for " + missing);
}

// The setModificationTime row expects "read the times of", because the session fetches the current
// times before it sets anything. The rename row's error names its source, and both writer rows
// fail in the open, so resuming at 10 reads the same as starting at 0.
INSTANTIATE_TEST_SUITE_P(
    EveryPathOperation, ServerSftpMissingPathTests,
    ::testing::Values(
        MissingPathCase{"list", "list",
                        [](FileService &s, const std::string &p) { s.listDirectoryLenient(p, {}); }},
        MissingPathCase{"stat", "stat", [](FileService &s, const std::string &p) { s.stat(p, {}); }},
        MissingPathCase{"makeDirectory", "create folder",
                        [](FileService &s, const std::string &p) { s.makeDirectory(p, {}); }},
        MissingPathCase{"remove", "delete", [](FileService &s, const std::string &p) { s.remove(p, {}); }},
        MissingPathCase{"rename", "rename",
                        [](FileService &s, const std::string &p) { s.rename(p, p + "2", {}); }},
        MissingPathCase{"setPermissions", "set permissions",
                        [](FileService &s, const std::string &p) { s.setPermissions(0644, p, {}); }},
        MissingPathCase{"setModificationTime", "read the times of",
                        [](FileService &s, const std::string &p) { s.setModificationTime(Date{}, p, {}); }},
        MissingPathCase{"openReader", "open for reading",
                        [](FileService &s, const std::string &p) { s.openReader(p, 0, {}); }},
        MissingPathCase{"openWriter", "open for writing",
                        [](FileService &s, const std::string &p) { s.openWriter(p, 0, {}); }},
        MissingPathCase{"openWriterResuming", "open for writing",
                        [](FileService &s, const std::string &p) { s.openWriter(p, 10, {}); }}),
    [](const auto &info) { return std::string(info.param.name); });

// One row per operation after the session was closed.
struct ClosedCase {
    // Becomes the test's suffix through the generator at the end of the table, so it must be
    // unique and hold only letters, digits and underscores.
    const char *name;
    std::function<void(FileService &, const std::string &)> call;
};

class ServerSftpClosedTests : public test::SftpServerTest,
                              public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ServerSftpClosedTests, FailsAtOnceWithTheConnectionIsClosed)
{
    // The file is made before the close and does exist, so a not-found answer cannot be what makes
    // the call fail.
    const std::string file = folder->makeFile("f", "x");
    session->close();
    // There is no protocol code, since no server status lies behind this error.
    expectError(errorOf([&] { GetParam().call(*session, file); }), TransferErrorCategory::network,
                std::nullopt, "the connection is closed");
    // Has no row in the table because it does not throw: on a closed session it returns an empty
    // value, as it does for a missing path.
    EXPECT_EQ(session->freeSpace(file, {}), std::nullopt);
}

// The arguments need only be well formed, since the closed session refuses before they matter;
// replaceAtomically can even be given the same path twice.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, ServerSftpClosedTests,
    ::testing::Values(
        ClosedCase{"homeDirectory", [](FileService &s, const std::string &) { s.homeDirectory({}); }},
        ClosedCase{"listDirectory", [](FileService &s, const std::string &p) { s.listDirectory(p, {}); }},
        ClosedCase{"stat", [](FileService &s, const std::string &p) { s.stat(p, {}); }},
        ClosedCase{"makeDirectory",
                   [](FileService &s, const std::string &p) { s.makeDirectory(p + "d", {}); }},
        ClosedCase{"remove", [](FileService &s, const std::string &p) { s.remove(p, {}); }},
        ClosedCase{"rename", [](FileService &s, const std::string &p) { s.rename(p, p + "2", {}); }},
        ClosedCase{"setPermissions",
                   [](FileService &s, const std::string &p) { s.setPermissions(0600, p, {}); }},
        ClosedCase{"setModificationTime",
                   [](FileService &s, const std::string &p) { s.setModificationTime(Date{}, p, {}); }},
        ClosedCase{"replaceAtomically",
                   [](FileService &s, const std::string &p) { s.replaceAtomically(p, p, {}); }},
        ClosedCase{"openReader", [](FileService &s, const std::string &p) { s.openReader(p, 0, {}); }},
        ClosedCase{"openWriterWithSize",
                   [](FileService &s, const std::string &p) { s.openWriterWithSize(p, 0, 1, {}); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
