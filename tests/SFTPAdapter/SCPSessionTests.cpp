/*
 * Runs an SCPSession against the test sshd and compares its results with the real files. The tests
 * prepare a scratch folder directly on disk, act through the session, then look at the disk again
 * or ask OpenSSH the same question. Since files are made here and not by the server, they have to
 * be handed to the test account before the session can use them as their owner. Failures are
 * compared by category, code and full message, which includes the wording of the server's own ls
 * and rmdir. The last test closes the session to separate the answers that need a connection from
 * those that do not.
 */
#include "tests/SFTPAdapter/SCPTestServer.h"
#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

namespace corvane {
namespace {

using Kind = RemoteEntry::Kind;
using Category = TransferErrorCategory;

using ServerSCPTest = test::SCPServerTest;

// The nullopt in the middle is part of the comparison: a listing that filled in that value would
// not equal the expected entry.
RemoteEntry entry(std::string name, Kind kind, std::optional<std::int64_t> size, std::uint16_t permissions)
{
    return RemoteEntry{std::move(name), kind, size, std::nullopt, permissions};
}

constexpr auto expectError = test::expectTransferError;

// Runs `commandLine` on the session's queue as the service runs its own commands.
SCPCommandOutput execute(SCPSession &session, const std::string &commandLine)
{
    // The command's channel is opened inside the callback, so the connection is touched only while
    // `perform` runs it. Each call opens a session of its own, so a directory change or a variable
    // in one command does not reach the next.
    return session.perform(
        [&](SCPSession &self) { return executeCommand(self.openSession(), self.socket(), commandLine); });
}

TEST_F(ServerSCPTest, ListingOfAwkwardNamesEqualsWhatIsThere)
{
    // What the folder holds, written out by hand: name, kind, size (files only) and permissions.
    const std::vector<RemoteEntry> fixture{
        entry("plain", Kind::file, 5, 0640),
        entry("with  two spaces ", Kind::file, 3, 0644),
        entry("it's", Kind::file, 0, 0600),
        entry("say \"hi\"", Kind::file, 1, 0644),
        entry("-dash", Kind::file, 0, 0644),
        entry("\u00FCn\u00EF c\u00F6d\u00E9", Kind::file, 2, 0644),
        entry("tab\tname", Kind::file, 0, 0644),
        entry(".hidden", Kind::file, 0, 0644),
        entry("sub dir", Kind::directory, std::nullopt, 0750),
        entry("link", Kind::symlink, std::nullopt, 0777),
        entry("arrow -> name", Kind::symlink, std::nullopt, 0777),
        entry("pipe", Kind::other, std::nullopt, 0644),
    };
    // `writeFile` sets the mode after creating the file, so the umask cannot alter the permissions
    // listed above.
    writeFile(folder_ / "plain", "hello", 0640);
    writeFile(folder_ / "with  two spaces ", "abc");
    writeFile(folder_ / "it's", "", 0600);
    writeFile(folder_ / "say \"hi\"", "x");
    writeFile(folder_ / "-dash", "");
    // One letter, but two bytes in UTF-8, which is why the expected size is 2.
    writeFile(folder_ / "\u00FCn\u00EF c\u00F6d\u00E9", "\xC3\xA9");
    writeFile(folder_ / "tab\tname", "");
    writeFile(folder_ / ".hidden", "");
    std::filesystem::create_directory(folder_ / "sub dir");
    ::chmod((folder_ / "sub dir").c_str(), 0750);
    std::filesystem::create_symlink("it's", folder_ / "link");
    // Both the name and the target contain " -> ", so ls prints "arrow -> name -> x -> y".
    // Splitting at the first or the last arrow would give a wrong name.
    std::filesystem::create_symlink("x -> y", folder_ / "arrow -> name");
    ::mkfifo((folder_ / "pipe").c_str(), 0644);
    ::chmod((folder_ / "pipe").c_str(), 0644);
    // Names no command can use: one whose line feed would forge an entry, one that is not UTF-8.
    writeFile(folder_ / "nl\n-rw-r--r-- 1 a b 5 Mar  3 09:15 forged", "");
    // The bytes FF and FE never occur in valid UTF-8.
    writeFile(folder_ / "\xFF\xFE", "");
    // `writeFile` hands over what it makes; these four were made by other means and still belong
    // to the user running the test.
    for (const char *made : {"sub dir", "link", "arrow -> name", "pipe"})
        giveToTestAccount(folder_ / made);

    // ls in the C locale lists by byte order.
    std::vector<RemoteEntry> expected = fixture;
    // std::string compares chars as unsigned bytes, which matches the C locale: "-dash" (2D) comes
    // before ".hidden" (2E), and the name starting with byte C3 comes after all the ASCII ones.
    std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.name < b.name; });

    const ListingResult listing = session_->listDirectoryLenient(folder_.string(), {});
    EXPECT_EQ(listing.entries, expected);
    // The name with the line feed counts once although ls prints it on two lines, and its second
    // half, shaped like a real entry, must not turn up in `entries`.
    EXPECT_EQ(listing.unreadable, 2);

    // OpenSSH's own view of the folder, read by hand: the total line, one line per entry and one more for
    // the line feed; each entry's line starts with its type and permission letters, ends in its name (a
    // link's in "name -> target"), and shows a file's size in its fifth column.
    const auto openSSH = runWithOpenSSH("LC_ALL=C ls -lA -- '" + folder_.string() + "'");
    std::vector<std::string> lines;
    // Each round adds an empty line and reads into it, so the read that fails at the end leaves
    // one surplus line, removed just below.
    for (std::istringstream text(openSSH.standardOutput);
         lines.emplace_back(), std::getline(text, lines.back());) {
    }
    lines.pop_back();
    // 12 listed entries and 2 unreadable ones, then the total line and the extra line made by the
    // line feed: 16.
    EXPECT_EQ(lines.size(), fixture.size() + 2 + 2);
    const std::map<std::string, std::string> targets{{"link", "it's"}, {"arrow -> name", "x -> y"}};
    for (const RemoteEntry &expectedEntry : fixture) {
        std::string mode(1, expectedEntry.kind == Kind::directory ? 'd'
                            : expectedEntry.kind == Kind::symlink ? 'l'
                            : expectedEntry.kind == Kind::other   ? 'p'
                                                                  : '-');
        // Goes from the owner's read bit down to the others' execute bit. Bit 8 gives index 0,
        // 'r'; bit 7 gives 'w'; bit 6 gives 'x'; then the letters repeat. 0640 becomes
        // "rw-r-----".
        for (int bit = 8; bit >= 0; --bit)
            mode += (*expectedEntry.permissions >> bit & 1) != 0 ? "rwx"[(8 - bit) % 3] : '-';
        const std::string ending =
            " " + expectedEntry.name +
            (targets.contains(expectedEntry.name) ? " -> " + targets.at(expectedEntry.name) : "");
        // The space before the name in `ending` keeps a name from matching the tail of a longer
        // word, and the mode at the front ties kind and permissions to the same line.
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string &candidate) {
            return candidate.starts_with(mode + " ") && candidate.ends_with(ending);
        });
        // Has to be an ASSERT, since the iterator is dereferenced next.
        ASSERT_NE(line, lines.end()) << mode << ending;
        std::istringstream columns(*line);
        std::string column;
        for (int i = 0; i < 5; ++i)
            columns >> column;
        // ls prints a size for folders and links too, but an entry has one only for files, so the
        // column is compared for those alone.
        if (expectedEntry.size) {
            EXPECT_EQ(column, std::to_string(*expectedEntry.size)) << *line;
        }
    }

    // The same folder through the strict call: instead of leaving out the two names it fails as a
    // whole. There is no code, because the command itself did not fail.
    const auto strict = test::caught<TransferError>([&] { session_->listDirectory(folder_.string(), {}); });
    expectError(
        strict, Category::unsupportedOperation, std::nullopt,
        "2 entries in " + folder_.string() +
            " have names that are not valid UTF-8 or hold line breaks, so the listing would be incomplete");
}

TEST_F(ServerSCPTest, StrictListingOfAFolderWithReadableNames)
{
    writeFile(folder_ / "a", "1");
    std::filesystem::create_directory(folder_ / "b");
    giveToTestAccount(folder_ / "b");
    const auto entries = session_->listDirectory(folder_.string(), {});
    ASSERT_EQ(entries.size(), 2u);
    // The strict listing keeps the server's order, here by byte, so entries can be checked by
    // position.
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[1].name, "b");
    std::filesystem::create_directory(folder_ / "b" / "empty");
    // An empty folder is an empty result, not an error.
    EXPECT_TRUE(session_->listDirectory(path("b/empty"), {}).empty());
}

TEST_F(ServerSCPTest, ListingAMissingFolderIsNotFound)
{
    const auto error =
        test::caught<TransferError>([&] { session_->listDirectoryLenient(path("missing"), {}); });
    // The path appears twice: once from the adapter's own prefix and once from the text ls wrote.
    // Exit status 2 is what GNU ls gives when it cannot access an argument.
    expectError(error, Category::notFound, "exit:2",
                "list " + path("missing") + ": ls: cannot access '" + path("missing") +
                    "': No such file or directory");
}

TEST_F(ServerSCPTest, HomeFolderIsWhereTheServerStartsCommands)
{
    const auto pwd = runWithOpenSSH("pwd");
    // `homeDirectory` returns the path without the line ending that pwd prints, so one is added
    // for the comparison.
    EXPECT_EQ(session_->homeDirectory({}) + "\n", pwd.standardOutput);
}

TEST_F(ServerSCPTest, StatDescribesThePathItselfAndAFilesModificationTime)
{
    writeFile(folder_ / "dated file", "12345");
    // A fixed time in epoch seconds, so that the value checked below does not depend on when the
    // test runs.
    ASSERT_EQ(test::runCommand({"touch", "-h", "-d", "@1700000000", path("dated file")}).exitCode, 0);
    std::filesystem::create_directory(folder_ / "dir");
    std::filesystem::create_symlink("dir", folder_ / "to dir");
    // Mode 0 keeps the account from reading the content, while the folder still lets it see the
    // entry.
    writeFile(folder_ / "unreadable", "secret", 0);

    const RemoteEntry file = session_->stat(path("dated file"), {});
    EXPECT_EQ(file.name, "dated file");
    EXPECT_EQ(file.kind, Kind::file);
    EXPECT_EQ(file.size, 5);
    EXPECT_EQ(file.permissions, 0644);
    EXPECT_EQ(file.modifiedAt, toDate(std::chrono::system_clock::from_time_t(1700000000)));

    // The trailing slash must not end up in the name or make it empty.
    const RemoteEntry folder = session_->stat(path("dir") + "/", {});
    EXPECT_EQ(folder.name, "dir");
    EXPECT_EQ(folder.kind, Kind::directory);
    // Only files get a modification time over SCP, so a folder's is absent even though the folder
    // was found.
    EXPECT_FALSE(folder.modifiedAt);
    // The link leads to a folder, so the answer symlink shows that it was not followed.
    EXPECT_EQ(session_->stat(path("to dir"), {}).kind, Kind::symlink);
    // The root has no last component to take a name from, so the path itself serves as the name.
    EXPECT_EQ(session_->stat("/", {}).name, "/");

    // SCP will not send it, so no time; the description still stands.
    const RemoteEntry unreadable = session_->stat(path("unreadable"), {});
    // Size 6 comes from the listing, which needs no right to read the content.
    EXPECT_EQ(unreadable.size, 6);
    EXPECT_FALSE(unreadable.modifiedAt);
}

TEST_F(ServerSCPTest, RenameNeverOverwritesAndLeavesTheSourceAlone)
{
    writeFile(folder_ / "source", "mine");
    writeFile(folder_ / "taken", "theirs");
    // The target of this link does not exist. A check that follows links would find nothing there
    // and let the rename replace the link, so the refusal has to cover the link itself.
    std::filesystem::create_symlink("nowhere", folder_ / "dangling");

    for (const std::string target : {"taken", "dangling"}) {
        const auto error =
            test::caught<TransferError>([&] { session_->rename(path("source"), path(target), {}); });
        // Both refusals carry exit status 17 and the text "target exists", which sets them apart
        // from a failure of mv.
        expectError(error, Category::protocolFailure, "exit:17",
                    "rename " + path("source") + ": target exists");
    }
    EXPECT_TRUE(std::filesystem::exists(folder_ / "source"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "dangling"));

    // The apostrophe in the new name has to survive quoting in the shell command.
    session_->rename(path("source"), path("it's new"), {});
    EXPECT_FALSE(std::filesystem::exists(folder_ / "source"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "it's new"));
}

TEST_F(ServerSCPTest, MakeReplaceAndDelete)
{
    session_->makeDirectory(path("-new folder"), {});
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "-new folder"));
    const auto exists =
        test::caught<TransferError>([&] { session_->makeDirectory(path("-new folder"), {}); });
    ASSERT_TRUE(exists);
    EXPECT_EQ(exists->protocolCode(), "exit:1");
    // Only the beginning is compared, since the rest is the server's own wording.
    EXPECT_EQ(exists->message().rfind("make the folder " + path("-new folder") + ": ", 0), 0u)
        << exists->message();

    writeFile(folder_ / "finished", "new");
    writeFile(folder_ / "replaced", "old");
    // The existing target is replaced without complaint, unlike in `rename`, and the source name
    // is gone afterwards.
    session_->replaceAtomically(path("finished"), path("replaced"), {});
    EXPECT_FALSE(std::filesystem::exists(folder_ / "finished"));
    std::ifstream replaced(folder_ / "replaced");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "new");

    std::filesystem::create_symlink("-new folder", folder_ / "link to folder");
    session_->remove(path("link to folder"), {});
    EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "link to folder"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "-new folder")) << "a link is removed as a link";
    session_->remove(path("replaced"), {});
    EXPECT_FALSE(std::filesystem::exists(folder_ / "replaced"));

    // Removing a folder goes through rmdir, which takes only empty ones, so a caller has to delete
    // the contents first, as the lines below do.
    writeFile(folder_ / "-new folder" / "inside", "");
    const auto notEmpty = test::caught<TransferError>([&] { session_->remove(path("-new folder"), {}); });
    expectError(notEmpty, Category::protocolFailure, "exit:1",
                "delete " + path("-new folder") + ": rmdir: failed to remove '" + path("-new folder") +
                    "': Directory not empty");
    session_->remove(path("-new folder") + "/inside", {});
    session_->remove(path("-new folder"), {});
    EXPECT_FALSE(std::filesystem::exists(folder_ / "-new folder"));
}

TEST_F(ServerSCPTest, NameWithAControlCharacterIsNeverSent)
{
    const auto error = test::caught<TransferError>([&] { session_->makeDirectory(path("bad\nname"), {}); });
    // No code is expected because nothing was run on the server: the name is refused before a
    // command is built from it.
    expectError(error, Category::localFilesystem, std::nullopt,
                "that name cannot be used in a command on a server");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "bad\nname"));
    // If the line feed had cut the command in two, a folder named just "bad" could have been made.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "bad"));
}

TEST_F(ServerSCPTest, CommandOutcomes)
{
    const SCPCommandOutput silent = execute(*session_, "true");
    EXPECT_EQ(silent, (SCPCommandOutput{{}, {}, 0}));

    // $$ is the shell's own process id, so the shell is ended by a signal and has no exit status
    // to report; -1 stands in for it.
    EXPECT_EQ(execute(*session_, "kill -9 $$").status, -1);

    // The two streams must arrive separately, and a non-zero status is returned as a value here,
    // not thrown.
    const SCPCommandOutput both = execute(*session_, "printf out; printf err >&2; exit 3");
    EXPECT_EQ(both, (SCPCommandOutput{Bytes{'o', 'u', 't'}, Bytes{'e', 'r', 'r'}, 3}));

    // Output beyond what the session is willing to hold has to stop the command with an error
    // instead of filling memory.
    const auto tooLarge =
        test::caught<TransferError>([&] { execute(*session_, "head -c 17000000 /dev/zero"); });
    expectError(tooLarge, Category::protocolFailure, std::nullopt,
                "the server's answer was larger than expected");
    EXPECT_EQ(execute(*session_, "echo still here").standardOutput,
              (Bytes{'s', 't', 'i', 'l', 'l', ' ', 'h', 'e', 'r', 'e', '\n'}))
        << "a failed command leaves the connection usable";
}

TEST_F(ServerSCPTest, EverythingButTheTableAndTheRefusalsFailsOnceClosed)
{
    session_->close();
    // A second close must do no harm.
    session_->close();
    const std::string closed = "the connection is closed";
    expectError(test::caught<TransferError>([&] { session_->listDirectoryLenient("/", {}); }),
                Category::network, std::nullopt, closed);
    expectError(test::caught<TransferError>([&] { session_->homeDirectory({}); }), Category::network,
                std::nullopt, closed);
    expectError(test::caught<TransferError>([&] { session_->openReader("/etc/hostname", 0, {}); }),
                Category::network, std::nullopt, closed);

    // The table and the refusals need no connection.
    const Capabilities capabilities = session_->capabilities();
    for (const Capability supported :
         {Capability::list, Capability::stat, Capability::read, Capability::write, Capability::mkdir,
          Capability::rename, Capability::remove, Capability::atomicReplace})
        EXPECT_EQ(capabilities.support(supported), Support::supported) << toString(supported);
    for (const Capability unsupported :
         {Capability::resumeDownload, Capability::resumeUpload, Capability::timestamps,
          Capability::permissions, Capability::serverChecksum})
        EXPECT_EQ(capabilities.support(unsupported), Support::unsupported) << toString(unsupported);
    // Neither supported nor unsupported: the table leaves this one open.
    EXPECT_EQ(capabilities.support(Capability::safeReplace), Support::unknown);
    // These three calls come after the close and still give their own reasons. If the connection
    // were checked first, they would all say that it is closed.
    expectError(test::caught<TransferError>([&] { session_->openWriter("/x", 0, {}); }),
                Category::unsupportedOperation, std::nullopt,
                "SCP has to be told a file's size before it can be sent");
    expectError(test::caught<TransferError>([&] { session_->setPermissions(0644, "/x", {}); }),
                Category::unsupportedOperation, std::nullopt, "this adapter cannot change permissions");
    expectError(test::caught<TransferError>([&] { session_->setModificationTime(Date{}, "/x", {}); }),
                Category::unsupportedOperation, std::nullopt,
                "this location cannot have modification times set");
}

} // namespace
} // namespace corvane
