/*
 * Runs the local file service against real temporary folders and checks both its results and the
 * exact category, code, message and path of its failures. Ordinary cases call the service
 * directly, and a table of failing operations runs through one parameterized test. Cases that need
 * a changed process (a system call made to fail, a chroot, another user) run in a forked child,
 * which reports back as text because a gtest expectation failing there would not reach the parent.
 * Such a child is forked only while the test process has a single thread; otherwise the returned
 * text says so and the comparison fails.
 */
#include "LocalFS/LocalFileService.h"

#include "LocalFS/FinderComment.h"
#include "LocalFS/ProcessUmask.h"
#include "tests/LocalFS/LocalTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::describe;
using test::modeOf;
using test::readFile;
using test::writeFile;

class LocalFileServiceTest : public ::testing::Test {
protected:
    std::string path(const std::string &relative) const { return (folder / relative).string(); }

    test::TempFolder folder;
    LocalFileService service;
    // A default-constructed token has no stop state, so a stop can never be requested through it.
    std::stop_token noStop;
};

TEST_F(LocalFileServiceTest, ClaimsExactlyTheThirteenLocalCapabilities)
{
    const Capabilities capabilities = service.capabilities();
    std::vector<Capability> supported;
    // Walking all the enumerators makes the test fail on an extra capability as well as on a
    // missing one. The expected list has to follow the order of allCases.
    for (const Capability capability : allCases<Capability>())
        if (capabilities.supports(capability))
            supported.push_back(capability);
    EXPECT_EQ(supported, (std::vector<Capability>{
                             Capability::list, Capability::stat, Capability::read, Capability::write,
                             Capability::mkdir, Capability::rename, Capability::remove,
                             Capability::permissions, Capability::resumeDownload, Capability::resumeUpload,
                             Capability::atomicReplace, Capability::serverChecksum, Capability::timestamps}));
    EXPECT_FALSE(capabilities.supports(Capability::safeReplace));
    EXPECT_EQ(service.freeSpace(folder.path().string(), noStop), std::nullopt);
}

TEST_F(LocalFileServiceTest, HomeDirectoryIsTheUsersHome)
{
    EXPECT_EQ(service.homeDirectory(noStop), std::string(std::getenv("HOME")));
}

// Both listings must treat an empty folder as a success: the strict one returns no entries, the
// lenient one a result equal to a default-constructed one.
TEST_F(LocalFileServiceTest, EmptyFolderListsAsNothing)
{
    EXPECT_TRUE(service.listDirectory(folder.path().string(), noStop).empty());
    EXPECT_EQ(service.listDirectoryLenient(folder.path().string(), noStop), ListingResult{});
}

TEST_F(LocalFileServiceTest, EntriesDescribeEachKindWithoutFollowingLinks)
{
    writeFile(folder / "file.txt", "hello");
    ::chmod(path("file.txt").c_str(), 04750);
    // UTIME_OMIT leaves the access time alone. The 123456000 nanoseconds are a whole number of
    // microseconds, so the time can equal the Date built below.
    const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456000}};
    ::utimensat(AT_FDCWD, path("file.txt").c_str(), times, 0);
    fs::create_directory(folder / "sub");
    fs::create_directory_symlink(folder / "sub", folder / "link-to-sub");
    ::mkfifo(path("pipe").c_str(), 0600);
    writeFile(folder / ".hidden", "");

    std::vector<RemoteEntry> entries = service.listDirectory(folder.path().string(), noStop);
    // The listing comes in the file system's order, so it is sorted by name to make the indexes
    // below fixed: .hidden, file.txt, link-to-sub, pipe, sub.
    std::ranges::sort(entries, {}, &RemoteEntry::name);
    ASSERT_EQ(entries.size(), 5u);

    // The mode includes the set-user-ID bit (04000), so an entry must carry more than the nine
    // permission bits.
    RemoteEntry file{"file.txt", RemoteEntry::Kind::file, 5,
                     Date(std::chrono::seconds(1700000000) + std::chrono::microseconds(123456)), 04750};
    EXPECT_EQ(entries[1], file);
    EXPECT_EQ(entries[0].name, ".hidden");
    // The link points at a folder, so following it would have reported a directory here.
    EXPECT_EQ(entries[2].kind, RemoteEntry::Kind::symlink);
    EXPECT_EQ(entries[3].kind, RemoteEntry::Kind::other);
    EXPECT_EQ(entries[4].kind, RemoteEntry::Kind::directory);
    EXPECT_EQ(entries[4].size, std::nullopt);

    // Asking for the single item must give the same entry as listing its folder, name included.
    EXPECT_EQ(service.stat(path("file.txt"), noStop), file);
}

// The listing keeps the file system's own order, the order `ls -f` shows.
TEST_F(LocalFileServiceTest, ListingKeepsTheFileSystemsOrder)
{
    // 7919 leaves 19 modulo 100, which shares no factor with 100, so the 40 names are distinct and
    // are created out of numeric order: item-0, item-19, item-38 and so on.
    for (int i = 0; i < 40; ++i)
        writeFile(folder / ("item-" + std::to_string(i * 7919 % 100)), "");
    std::istringstream lsOutput(test::shellOutput("ls -f '" + folder.path().string() + "'"));
    std::vector<std::string> expected;
    // ls -f also prints the folder itself and its parent, which the service's listing does not
    // contain.
    for (std::string line; std::getline(lsOutput, line);)
        if (line != "." && line != "..")
            expected.push_back(line);
    std::vector<std::string> names;
    for (const RemoteEntry &entry : service.listDirectory(folder.path().string(), noStop))
        names.push_back(entry.name);
    // Neither side is sorted; sorting either one would hide a change of order.
    EXPECT_EQ(names, expected);
}

// The same folder is listed in both ways: the lenient listing leaves the bad names out and counts
// them, while the strict one throws rather than return a part of the folder.
TEST_F(LocalFileServiceTest, NamesThatAreNotUtf8AreUnreadable)
{
    writeFile(folder / "readable", "");
    writeFile(folder / std::string("bad-\xff\xfe"), "");
    // 0xC0 0xAF is an overlong encoding of the slash, which UTF-8 forbids, whereas the bytes 0xFF
    // and 0xFE above occur nowhere in valid UTF-8.
    writeFile(folder / std::string("also-bad-\xc0\xaf"), "");

    const ListingResult lenient = service.listDirectoryLenient(folder.path().string(), noStop);
    ASSERT_EQ(lenient.entries.size(), 1u);
    EXPECT_EQ(lenient.entries[0].name, "readable");
    EXPECT_EQ(lenient.unreadable, 2);

    try {
        service.listDirectory(folder.path().string(), noStop);
        FAIL() << "the strict listing returned an incomplete listing";
    } catch (const TransferError &error) {
        EXPECT_EQ(describe(error),
                  "unsupportedOperation: 2 entries in " + folder.path().string() +
                      " have names that are not valid UTF-8, so the listing would be incomplete");
        // No system call failed here, so there is no Cocoa code to report, unlike the failures in
        // the table further down.
        EXPECT_EQ(error.protocolCode(), std::nullopt);
    }
}

// Entries whose attributes cannot be read because they vanished are left out; any other failure on an entry
// fails the whole listing, naming the folder. The kernel is made to answer each entry's fstatat (the one
// that does not follow links) with the error.
TEST_F(LocalFileServiceTest, AnEntryThatVanishesIsLeftOutAndOtherEntryFailuresFailTheListing)
{
    writeFile(folder / "a", "");
    writeFile(folder / "b", "");
    // Each call forks a new child, because a seccomp filter cannot be taken off again and would
    // affect the rest of the test process.
    const auto listWith = [&](int error) {
        // Index 3 is the flags argument of newfstatat. Calls with other flags still work, so the
        // failure is confined to lookups that do not follow links.
        return test::runInChild(
            [&] { return test::failSystemCall(__NR_newfstatat, error, 3, AT_SYMLINK_NOFOLLOW); },
            [&] {
                const ListingResult listing = service.listDirectoryLenient(folder.path().string(), noStop);
                return std::to_string(listing.entries.size()) + " entries, " +
                       std::to_string(listing.unreadable) + " unreadable";
            });
    };
    const std::string vanished = listWith(ENOENT);
    CORVANE_SKIP_WHEN_UNPREPARED(vanished);
    // Vanished entries do not count as unreadable either; that number is about entries that are
    // there but cannot be listed.
    EXPECT_EQ(vanished, "0 entries, 0 unreadable");
    EXPECT_EQ(listWith(EACCES), "error permissionDenied: Permission denied (" + folder.path().string() + ")");
}

TEST_F(LocalFileServiceTest, StatOfALinkWithATrailingSlashDescribesTheLink)
{
    fs::create_directory(folder / "target");
    fs::create_directory_symlink(folder / "target", folder / "link");
    // To the kernel a trailing slash means the folder behind the link, so the service must drop it
    // before the lookup to describe the link.
    const RemoteEntry entry = service.stat(path("link") + "/", noStop);
    EXPECT_EQ(entry.name, "link");
    EXPECT_EQ(entry.kind, RemoteEntry::Kind::symlink);
}

TEST_F(LocalFileServiceTest, MakeDirectoryCreatesOneFolderWithTheDefaultMode)
{
    service.makeDirectory(path("new"), noStop);
    EXPECT_TRUE(fs::is_directory(folder / "new"));
    // The expected mode depends on the umask of the process: with 022 it is 0755.
    EXPECT_EQ(modeOf(folder / "new"), 0777 & ~processUmask());
}

TEST_F(LocalFileServiceTest, DeleteRemovesFilesLinksAndWholeTreesButNeverALinksTarget)
{
    fs::create_directories(folder / "outside");
    writeFile(folder / "outside" / "keep.txt", "keep");
    fs::create_directories(folder / "tree" / "a" / "b");
    writeFile(folder / "tree" / "a" / "b" / "deep.txt", "x");
    writeFile(folder / "tree" / "top.txt", "x");
    // A link inside the tree, so that a recursive delete that followed links would reach keep.txt
    // in the outside folder.
    fs::create_directory_symlink(folder / "outside", folder / "tree" / "a" / "escape");
    fs::create_directory_symlink(folder / "outside", folder / "link");
    writeFile(folder / "file", "x");

    // The trailing slash would make the path resolve to the outside folder; the link itself has to
    // go.
    service.remove(path("link") + "/", noStop);
    service.remove(path("tree"), noStop);
    service.remove(path("file"), noStop);

    // fs::exists on a plain path follows links and would call a dangling link missing, so the
    // status of the link itself is examined.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "link")));
    EXPECT_FALSE(fs::exists(folder / "tree"));
    EXPECT_FALSE(fs::exists(folder / "file"));
    EXPECT_EQ(readFile(folder / "outside" / "keep.txt"), "keep");
}

// Checked inside a chroot of the test folder, so that a failing guard could only empty that folder.
TEST_F(LocalFileServiceTest, DeleteNeverEmptiesTheRootFolder)
{
    CORVANE_REQUIRE_ROOT();
    writeFile(folder / "survivor", "x");
    const std::string result =
        test::runInChild([&] { return ::chroot(folder.path().c_str()) == 0 && ::chdir("/") == 0; },
                         [&] {
                             service.remove("/", noStop);
                             return std::string("removed");
                         });
    // The refusal has to come before any content is deleted, which the survivor file confirms from
    // the parent's side.
    EXPECT_EQ(result, "error localFilesystem: Device or resource busy (/)");
    EXPECT_TRUE(fs::exists(folder / "survivor"));
}

TEST_F(LocalFileServiceTest, RenameMovesAndNeverOverwrites)
{
    writeFile(folder / "a", "first");
    writeFile(folder / "b", "second");
    service.rename(path("a"), path("c"), noStop);
    EXPECT_EQ(readFile(folder / "c"), "first");
    EXPECT_FALSE(fs::exists(folder / "a"));

    try {
        service.rename(path("c"), path("b"), noStop);
        FAIL() << "rename replaced an existing item";
    } catch (const TransferError &error) {
        // The message names the item being moved (c), not the item in the way (b).
        EXPECT_EQ(describe(error), "localFilesystem: File exists (" + path("c") + ")");
        EXPECT_EQ(error.protocolCode(), "NSCocoaErrorDomain.516");
    }
    // A refused rename must leave both files as they were.
    EXPECT_EQ(readFile(folder / "b"), "second");
    EXPECT_EQ(readFile(folder / "c"), "first");
}

TEST_F(LocalFileServiceTest, SetPermissionsAndModificationTime)
{
    writeFile(folder / "f", "x");
    // 02751 has the set-group-ID bit and differs for owner, group and others, so a lost or swapped
    // digit would show.
    service.setPermissions(02751, path("f"), noStop);
    EXPECT_EQ(modeOf(folder / "f"), 02751u);

    // The fraction checks that microseconds survive the way through the file system and back
    // through stat.
    const Date date = Date(std::chrono::seconds(1234567890) + std::chrono::microseconds(654321));
    service.setModificationTime(date, path("f"), noStop);
    EXPECT_EQ(service.stat(path("f"), noStop).modifiedAt, date);
}

TEST_F(LocalFileServiceTest, ReplaceAtomicallyKeepsTheReplacedFilesModeAndComment)
{
    writeFile(folder / "script.sh", "old");
    ::chmod(path("script.sh").c_str(), 0750);
    FinderComment::write("my build script", path("script.sh"));
    writeFile(folder / "script.sh.part", "new");
    ::chmod(path("script.sh.part").c_str(), 0644);

    // A bare rename would bring along the new file's mode 0644 and lose the comment, so the
    // service has to carry both over from the file being replaced.
    service.replaceAtomically(path("script.sh.part"), path("script.sh"), noStop);

    EXPECT_EQ(readFile(folder / "script.sh"), "new");
    EXPECT_EQ(modeOf(folder / "script.sh"), 0750u);
    EXPECT_EQ(FinderComment::read(path("script.sh")), "my build script");
    // The part file is used up by the replacement, not copied.
    EXPECT_FALSE(fs::exists(folder / "script.sh.part"));
}

TEST_F(LocalFileServiceTest, OpenWriterWithSizeIgnoresTheSize)
{
    // The size passed is 100, but two bytes are written; the file must end up with just those two,
    // neither padded nor refused.
    auto writer = service.openWriterWithSize(path("new"), 0, 100, noStop);
    const std::uint8_t bytes[] = {'a', 'b'};
    writer->write(bytes, noStop);
    writer->finish(noStop);
    writer->close();
    EXPECT_EQ(readFile(folder / "new"), "ab");
    // A new file starts from 0666, without execute bits: with umask 022 it gets 0644.
    EXPECT_EQ(modeOf(folder / "new"), 0666 & ~processUmask());
}

// Every failure of the file system comes out as a TransferError with the Cocoa code of its kind and the
// message "<system text> (<path named by the operation>)".
struct MappedFailure {
    const char *name;
    // Takes the folder as an argument because the rows are built before any test has created its
    // folder.
    std::function<void(LocalFileService &, const std::string &folder)> operation;
    TransferErrorCategory category;
    // The number alone; the test puts "NSCocoaErrorDomain." in front of it.
    int code;
    const char *text;
    // The item the message must name, which for an operation on two paths is one of them.
    const char *namedPath; // relative to the folder
};

class LocalFileServiceFailureTest : public ::testing::TestWithParam<MappedFailure> {};

// Each row gets a new folder holding file, other and sub, so no operation sees what another one
// did. The names "missing" and "no" are deliberately not created.
TEST_P(LocalFileServiceFailureTest, IsMappedWithItsCodeAndPath)
{
    const MappedFailure &row = GetParam();
    test::TempFolder folder;
    writeFile(folder / "file", "x");
    writeFile(folder / "other", "y");
    fs::create_directory(folder / "sub");
    LocalFileService service;
    try {
        row.operation(service, folder.path().string());
        FAIL() << "no failure";
    } catch (const TransferError &error) {
        EXPECT_EQ(error.category(), row.category);
        EXPECT_EQ(error.protocolCode(), "NSCocoaErrorDomain." + std::to_string(row.code));
        EXPECT_EQ(error.message(), std::string(row.text) + " (" + (folder / row.namedPath).string() + ")");
        // The service leaves the side unset in these failures.
        EXPECT_EQ(error.side(), std::nullopt);
    }
}

// The row lambdas capture nothing and stand outside any fixture, so they need a token at namespace
// scope. In the LocalFileServiceTest fixtures the member of the same name hides it.
const std::stop_token noStop;

// The code depends on the kind of operation as well as on the system error: a missing item gives
// 260 when listing or reading attributes but 4 when changing something, and "Not a directory"
// gives 256 and 512 in the same way. An existing item gives 516. A rename names its source in the
// message, while replaceAtomically names the file to be replaced, even when the replacement is
// what is missing.
INSTANTIATE_TEST_SUITE_P(
    Operations, LocalFileServiceFailureTest,
    ::testing::Values(
        MappedFailure{
            "listMissingFolder",
            [](LocalFileService &s, const std::string &f) { s.listDirectory(f + "/missing", noStop); },
            TransferErrorCategory::notFound, 260, "No such file or directory", "missing"},
        MappedFailure{
            "lenientListOfAFile",
            [](LocalFileService &s, const std::string &f) { s.listDirectoryLenient(f + "/file", noStop); },
            TransferErrorCategory::localFilesystem, 256, "Not a directory", "file"},
        MappedFailure{"statMissing",
                      [](LocalFileService &s, const std::string &f) { s.stat(f + "/missing", noStop); },
                      TransferErrorCategory::notFound, 260, "No such file or directory", "missing"},
        MappedFailure{"makeExistingFolder",
                      [](LocalFileService &s, const std::string &f) { s.makeDirectory(f + "/sub", noStop); },
                      TransferErrorCategory::localFilesystem, 516, "File exists", "sub"},
        MappedFailure{
            "makeFolderInMissingParent",
            [](LocalFileService &s, const std::string &f) { s.makeDirectory(f + "/no/new", noStop); },
            TransferErrorCategory::notFound, 4, "No such file or directory", "no/new"},
        MappedFailure{"deleteMissing",
                      [](LocalFileService &s, const std::string &f) { s.remove(f + "/missing", noStop); },
                      TransferErrorCategory::notFound, 4, "No such file or directory", "missing"},
        MappedFailure{
            "renameMissing",
            [](LocalFileService &s, const std::string &f) { s.rename(f + "/missing", f + "/x", noStop); },
            TransferErrorCategory::notFound, 4, "No such file or directory", "missing"},
        MappedFailure{
            "renameIntoAFile",
            [](LocalFileService &s, const std::string &f) { s.rename(f + "/other", f + "/file/x", noStop); },
            TransferErrorCategory::localFilesystem, 512, "Not a directory", "other"},
        MappedFailure{
            "permissionsOfMissing",
            [](LocalFileService &s, const std::string &f) { s.setPermissions(0644, f + "/missing", noStop); },
            TransferErrorCategory::notFound, 4, "No such file or directory", "missing"},
        MappedFailure{"timeOfMissing",
                      [](LocalFileService &s,
                         const std::string &f) { s.setModificationTime(Date{}, f + "/missing", noStop); },
                      TransferErrorCategory::notFound, 4, "No such file or directory", "missing"},
        MappedFailure{"replaceWithMissingFile",
                      [](LocalFileService &s,
                         const std::string &f) { s.replaceAtomically(f + "/missing", f + "/file", noStop); },
                      TransferErrorCategory::notFound, 4, "No such file or directory", "file"},
        MappedFailure{"replaceAFolder",
                      [](LocalFileService &s,
                         const std::string &f) { s.replaceAtomically(f + "/file", f + "/sub", noStop); },
                      TransferErrorCategory::localFilesystem, 512, "Is a directory", "sub"}),
    [](const ::testing::TestParamInfo<MappedFailure> &info) { return std::string(info.param.name); });

// Root may do anything, so the refusals are seen from another user's side.
class LocalFileServiceAsOtherUserTest : public LocalFileServiceTest {
protected:
    void SetUp() override
    {
        // Others may pass through the test folder but not change it.
        ::chmod(folder.path().c_str(), 0755);
        writeFile(folder / "file", "x");
        // Mode 0700 keeps the folder to its owner, so listing it fails for the other user although
        // its path can be reached.
        fs::create_directory(folder / "closed");
        ::chmod(path("closed").c_str(), 0700);
    }

    // Returns "succeeded", or the text "error category: message" that runInChild makes of a
    // TransferError, so a refusal that does not happen shows up as a mismatch.
    std::string asOtherUser(const std::function<void()> &operation)
    {
        return test::runAsOtherUser([&] {
            operation();
            return std::string("succeeded");
        });
    }
};

TEST_F(LocalFileServiceAsOtherUserTest, RefusalsAreMappedAsPermissionDenied)
{
    CORVANE_REQUIRE_ROOT();
    EXPECT_EQ(asOtherUser([&] { service.listDirectory(path("closed"), noStop); }),
              "error permissionDenied: Permission denied (" + path("closed") + ")");
    // Removing an item needs write permission on its parent folder, which is 0755 here; the mode
    // of the file itself does not matter.
    EXPECT_EQ(asOtherUser([&] { service.remove(path("file"), noStop); }),
              "error permissionDenied: Permission denied (" + path("file") + ")");
    EXPECT_EQ(asOtherUser([&] { service.makeDirectory(path("new"), noStop); }),
              "error permissionDenied: Permission denied (" + path("new") + ")");
    // Changing the mode of someone else's file fails with EPERM, not EACCES. The system text
    // therefore differs from the other refusals, but the category must be the same.
    EXPECT_EQ(asOtherUser([&] { service.setPermissions(0777, path("file"), noStop); }),
              "error permissionDenied: Operation not permitted (" + path("file") + ")");
    EXPECT_TRUE(fs::exists(folder / "file"));
}

TEST_F(LocalFileServiceAsOtherUserTest, PermissionCodesDistinguishReadingFromWriting)
{
    CORVANE_REQUIRE_ROOT();
    // The errors are caught inside the child because one that escaped would end the step, and the
    // second operation would not run.
    const std::string codes = test::runAsOtherUser([&] {
        std::string result;
        for (const auto &operation : std::vector<std::function<void()>>{
                 [&] { service.listDirectory(path("closed"), noStop); },
                 [&] { service.rename(path("file"), path("renamed"), noStop); }}) {
            try {
                operation();
            } catch (const TransferError &error) {
                result += error.protocolCode().value_or("none") + " ";
            }
        }
        return result;
    });
    // Listing is a read and gives 257, renaming is a write and gives 513. An operation that was
    // not refused would add nothing, so the string also shows that both failed.
    EXPECT_EQ(codes, "NSCocoaErrorDomain.257 NSCocoaErrorDomain.513 ");
}

} // namespace
} // namespace corvane
