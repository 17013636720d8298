// Browsing, unpacking and testing with the real bsdtar, over archives made here: ordinary trees packed by
// bsdtar (tar, xz, 7z) and GNU tar (gzip, bzip2, a sparse file that declares far more than it holds), and
// crafted ones from tests/fixtures/archives/craft-tar.py (escaping names, links, pipes, devices, wildcards).
// No tool that writes rar archives is installed here, so rar is read by the same code but not tested.

#include "LocalFS/ExternalArchive.h"

#include "TransferCore/Archives/ArchiveFileService.h"
#include "TransferCore/TransferError.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace EA = ExternalArchive;
using test::caught;
using test::TempFolder;

// The date of every entry of craft-tar.py's archives, which leave it at 0.
const Date crafted1970{};

// Destinations are made directly below temp, so an entry named ../escaped.txt that got out would
// land at temp/escaped.txt, where the tests look for it.
class ExternalArchiveTest : public testing::Test {
protected:
    std::string folder(const std::string &name)
    {
        // An existing folder is no error, so a test can ask for the same name again and get the
        // same folder with its contents.
        fs::create_directories(temp / name);
        return (temp / name).string();
    }

    // The archive of one case of craft-tar.py.
    std::string crafted(const std::string &caseName)
    {
        const std::string path = (temp / (caseName + ".tar")).string();
        // The script gets the case name and the path to write. Its exit code is checked with
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a string.
        const test::CommandOutput output = test::runCommand(
            {"/usr/bin/python3", test::fixturePath("archives/craft-tar.py").string(), caseName, path});
        EXPECT_EQ(output.exitCode, 0) << caseName;
        return path;
    }

    static std::vector<std::string> bsdtarNames(const std::string &archive)
    {
        // The names stay as bsdtar prints them, with any "./" in front and the "/" after a folder.
        // They are copied into strings of their own because the output they are taken from ends
        // with this function.
        const test::CommandOutput output = test::runCommand({"bsdtar", "-tf", archive});
        std::vector<std::string> names;
        for (const std::string_view line : EA::outputLines(output.standardOutput))
            names.emplace_back(line);
        return names;
    }

    // is_empty throws when the folder does not exist, so a destination that was removed does not
    // pass for an empty one.
    static bool isEmptyFolder(const std::string &path) { return fs::is_empty(path); }

    TempFolder temp;
};

// The command has to end with the option that takes the archive's path, as -cf or -czf do, since
// the path is the next argument added.
struct Format {
    std::string name;
    std::string extension;
    std::vector<std::string> command; // the archive path and the tree follow
};

// SetUp packs a new tree and archive before each test, so a test may damage its archive, as the
// truncation test does.
class ArchiveFormatTest : public ExternalArchiveTest, public testing::WithParamInterface<Format> {
protected:
    void SetUp() override
    {
        tree = folder("tree");
        test::makeSampleTree(tree);
        // Every item its own whole second (which every format keeps), set as a person would.
        std::int64_t seconds = 1'560'000'000;
        // Steps of 3,601 seconds change both the hour and the second, so a date given to the wrong
        // item or cut to the minute would show: the first item gets 1,560,003,601, the second
        // 1,560,007,202. Setting a file's times does not touch those of its folder, so the order
        // of the walk does not matter.
        for (const auto &item : fs::recursive_directory_iterator(tree)) {
            seconds += 3'601;
            ASSERT_EQ(
                test::runCommand({"touch", "-h", "-d", "@" + std::to_string(seconds), item.path().string()})
                    .exitCode,
                0);
        }
        archive = (temp / ("sample." + GetParam().extension)).string();
        std::vector<std::string> command = GetParam().command;
        // Packing "." from inside the tree puts "./" in front of the names and adds an entry for
        // the tree itself. The browsing test relies on both.
        command.insert(command.end(), {archive, "-C", tree, "."});
        ASSERT_EQ(test::runCommand(command).exitCode, 0);
    }

    // What the archive should list: every item of the tree, folders with a trailing "/", files with sizes,
    // each with its date.
    std::vector<ArchiveBackingEntry> treeEntries() const
    {
        std::vector<ArchiveBackingEntry> entries;
        // The walk yields what lies below the tree but not the tree itself, which matches a
        // listing that hides the archive's own "./".
        for (const auto &item : fs::recursive_directory_iterator(tree)) {
            const std::string relative = fs::relative(item.path(), tree).string();
            struct stat status {};
            ::lstat(item.path().c_str(), &status);
            // The date is read back from the disk, in whole seconds, so the tree must stay
            // untouched between packing and comparing.
            const Date date = dateFromWholeSecondsSince1970(status.st_mtim.tv_sec);
            if (item.is_directory())
                entries.push_back({relative + "/", std::nullopt, date});
            else
                entries.push_back({relative, static_cast<std::int64_t>(item.file_size()), date});
        }
        return entries;
    }

    std::string tree;
    std::string archive;
};

// A folder walk has no fixed order, and neither need the archive have the same one. Names are
// unique within a tree, so ordering by name alone makes two lists comparable.
std::vector<ArchiveBackingEntry> sorted(std::vector<ArchiveBackingEntry> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const auto &lhs, const auto &rhs) { return lhs.name < rhs.name; });
    return entries;
}

// Sizes and dates: a copy out of the archive takes the entry's date from the listing.
TEST_P(ArchiveFormatTest, BrowsingListsTheTreeAndReadsOneFile)
{
    const EA::Backing backing = EA::openForBrowsing(archive);
    // Compares names, sizes and dates in one step; a folder has no size at all, which is not the
    // same as a size of 0.
    EXPECT_EQ(sorted(backing.listed), sorted(treeEntries()));
    // Everything bsdtar lists but the archive's own "./" is shown: the tree holds no links or devices.
    EXPECT_EQ(backing.listed.size() + 1, bsdtarNames(archive).size());
    // The key is the name as shown, the value the name as the archive has it, which is the one
    // bsdtar must be asked for.
    EXPECT_EQ(backing.spelling.at("report 2024.txt"), "./report 2024.txt");

    // The service owns its backing, so it is given a copy and the one above stays usable.
    ArchiveFileService service(archive, std::make_unique<EA::Backing>(backing));
    // A name with a space, an accent and Japanese letters, one folder down, checks that names come
    // through the listing and the extraction unchanged.
    const std::string inner = "Caf\u00E9 menu/\u65E5\u672C\u8A9E.txt";
    auto reader = service.openReader(service.joinLocation(inner), 0, {});
    std::string read;
    // An empty chunk marks the end of the file; the chunks before it may be shorter than the
    // 65,536 bytes asked for.
    for (Bytes chunk = reader->read(65'536, {}); !chunk.empty(); chunk = reader->read(65'536, {}))
        read.append(chunk.begin(), chunk.end());
    reader->close();
    EXPECT_EQ(read, test::readFile(fs::path(tree) / inner));
}

TEST_P(ArchiveFormatTest, UnpackingWritesWhatBsdtarWrites)
{
    const std::string ours = folder("ours");
    EA::unpack(archive, ours);
    const std::string theirs = folder("theirs");
    ASSERT_EQ(test::runCommand({"bsdtar", "-xf", archive, "-C", theirs}).exitCode, 0);
    // Comparing with bsdtar's own result shows that the extra checks change nothing, and comparing
    // with the source tree shows that the two did not lose the same item.
    EXPECT_EQ(test::treeContents(ours), test::treeContents(theirs));
    EXPECT_EQ(test::treeContents(ours), test::treeContents(tree));
}

TEST_P(ArchiveFormatTest, TestingCountsEveryListedName)
{
    // The count takes in folders and the archive's own "./", so it is one more than the number of
    // entries that browsing shows.
    EXPECT_EQ(EA::test(archive), static_cast<std::int64_t>(bsdtarNames(archive).size()));
}

TEST_P(ArchiveFormatTest, ATruncatedArchiveFailsItsTest)
{
    // Cut off in the middle, as by a broken download. (Bytes changed inside stored data are not always
    // noticed: bsdtar stops at the end of the tar stream, before the compressor's own check.)
    fs::resize_file(archive, fs::file_size(archive) / 2);
    const auto failure = caught<EA::Failure>([&] { EA::test(archive); });
    ASSERT_TRUE(failure) << "a damaged " << GetParam().name << " archive passed its test";
    // The wording differs with the format and the place of the cut, so it is enough that there is
    // some text.
    EXPECT_FALSE(failure->description().empty());
}

// Browsing, unpacking and testing are handed a path and no format, so each case also proves that
// the format is recognised.
INSTANTIATE_TEST_SUITE_P(Formats, ArchiveFormatTest,
                         testing::Values(Format{"tar", "tar", {"bsdtar", "-cf"}},
                                         Format{"gnuTarGzip", "tar.gz", {"tar", "-czf"}},
                                         Format{"gnuTarBzip2", "tar.bz2", {"tar", "-cjf"}},
                                         Format{"xz", "tar.xz", {"bsdtar", "-cJf"}},
                                         Format{"sevenZip", "7z", {"bsdtar", "--format", "7zip", "-cf"}}),
                         [](const auto &info) { return info.param.name; });

struct RefusedCase {
    std::string name;
    std::string crafted;
    std::string failure;
};

class RefusedNameTest : public ExternalArchiveTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNameTest, NothingIsBrowsedUnpackedOrTested)
{
    const std::string archive = crafted(GetParam().crafted);
    const std::string destination = folder("out");
    // The three operations must refuse with the same text, so a name that one of them rejects
    // cannot slip in through another.
    for (const auto &operation : std::vector<std::function<void()>>{[&] { EA::openForBrowsing(archive); },
                                                                    [&] { EA::unpack(archive, destination); },
                                                                    [&] { EA::test(archive); }}) {
        const auto failure = caught<EA::Failure>(operation);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->description(), GetParam().failure);
    }
    // An empty destination shows that the refusal came from the listing, before anything was
    // extracted.
    EXPECT_TRUE(isEmptyFolder(destination));
    EXPECT_FALSE(fs::exists(temp / "escaped.txt"));
}

// Names refused from the listing appear without quotation marks, as bsdtar printed them, while
// names found on disk after an extraction are quoted. A changed message therefore also tells which
// of the two checks caught the entry.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    testing::Values(
        RefusedCase{"traversal", "traversal",
                    R"(the archive contains ../escaped.txt, which contains the name "." or "..")"},
        RefusedCase{"absolute", "absolute",
                    "the archive contains /tmp/corvane-absolute.txt, which is an absolute path"},
        // bsdtar prints the backslash doubled; either way it is refused.
        RefusedCase{
            "backslash", "backslash",
            R"(the archive contains back\\slash.txt, which uses a Windows separator, which would become )"
            "part of a file name"},
        RefusedCase{"empty", "empty", "the archive is empty, or is not one this computer can read"}),
    [](const auto &info) { return info.param.name; });

TEST_F(ExternalArchiveTest, AFileThroughASymbolicLinkNeverLeavesTheDestination)
{
    const std::string archive = crafted("symlink-escape");
    const std::string destination = folder("out");
    const auto failure = caught<EA::Failure>([&] { EA::unpack(archive, destination); });
    ASSERT_TRUE(failure);
    // One word is enough here, so the rest of the message may change.
    EXPECT_NE(failure->description().find("symlink"), std::string::npos) << failure->description();
    EXPECT_FALSE(fs::exists(temp / "escaped.txt"));

    // Browsing hides the link; reading the file writes it as a file of its own. bsdtar will not list dates
    // of a file below a link, so the file is shown without one.
    EA::Backing backing = EA::openForBrowsing(archive);
    EXPECT_EQ(backing.listed, (std::vector<ArchiveBackingEntry>{{"link/escaped.txt", 5}}));
    const std::string reading = folder("reading");
    backing.extract("link/escaped.txt", reading, {});
    // symlink_status does not follow the last name, but a link in the middle of the path would
    // still be followed. The check after it covers that case: nothing may have arrived outside the
    // reading folder.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fs::path(reading) / "link" / "escaped.txt")));
    EXPECT_FALSE(fs::exists(temp / "escaped.txt"));
}

TEST_F(ExternalArchiveTest, AWrittenSymbolicLinkFailsTheUnpackAfterwards)
{
    const std::string destination = folder("out");
    // Unlike a hard link or a pipe, a symbolic link in the listing does not stop the unpack before
    // it starts. It is found in the destination afterwards, so this test does not expect an empty
    // folder.
    const auto failure = caught<EA::Failure>([&] { EA::unpack(crafted("symlink"), destination); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(),
              R"(the archive contains "link.txt", which is a symbolic link; Corvane does not unpack those)");
}

// The test's name and the script's case are separate fields because GoogleTest allows no hyphen in
// a parameter's name: "blockDevice" stands beside "block-device". The expected message is put
// together from the kind and the line.
struct SpecialCase {
    std::string name;
    std::string crafted;
    std::string kind;
    std::string line;
};

class SpecialEntryTest : public ExternalArchiveTest, public testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialEntryTest, IsLeftOutOfBrowsingAndStopsAnUnpackBeforeItWrites)
{
    const std::string archive = crafted(GetParam().crafted);
    // Browsing still succeeds and shows the ordinary file of 5 bytes; just the special entry is
    // missing.
    EXPECT_EQ(EA::openForBrowsing(archive).listed,
              (std::vector<ArchiveBackingEntry>{{"a.txt", 5, crafted1970}}));
    const std::string destination = folder("out");
    const auto failure = caught<EA::Failure>([&] { EA::unpack(archive, destination); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "the archive contains " + GetParam().kind +
                                          ", which Corvane does not unpack: " + GetParam().line);
    EXPECT_TRUE(isEmptyFolder(destination));
    // Testing accepts the entry that browsing hides and unpacking refuses, so it counts both:
    // a.txt and the special one.
    EXPECT_EQ(EA::test(archive), 2);
}

// The first letter of the line gives the kind: p, c, b or h. A device has its two numbers, such as
// 1,3, where other entries have a size, so that column cannot always be read as one number. The
// hard link's line goes on after the name with "link to" and its target.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialEntryTest,
    testing::Values(SpecialCase{"pipe", "fifo", "a named pipe",
                                "prw-r--r--  0 0      0           0 Jan  1  1970 pipe"},
                    SpecialCase{"characterDevice", "device", "a character device",
                                "crw-r--r--  0 0      0         1,3 Jan  1  1970 null"},
                    SpecialCase{"blockDevice", "block-device", "a block device",
                                "brw-r--r--  0 0      0         7,0 Jan  1  1970 disk"},
                    SpecialCase{"hardLink", "hardlink", "a hard link",
                                "hrw-r--r--  0 0      0           0 Jan  1  1970 b.txt link to a.txt"}),
    [](const auto &info) { return info.param.name; });

TEST_F(ExternalArchiveTest, OneEntryWithWildcardsInItsNameIsReadAlone)
{
    EA::Backing backing = EA::openForBrowsing(crafted("wildcards"));
    // bsdtar reads the names it is asked for as patterns, so brackets, stars and question marks
    // must be made literal before the call. The contents have 18 and 9 bytes, which gives each
    // round a folder of its own, and comparing that whole folder proves that no second entry was
    // written.
    for (const auto &[key, contents] : std::vector<std::pair<std::string, std::string>>{
             {"a[1]*.txt", "the bracketed one\n"}, {"q?.txt", "question\n"}}) {
        const std::string reading = folder("reading-" + std::to_string(contents.size()));
        backing.extract(key, reading, {});
        EXPECT_EQ(test::treeContents(reading),
                  (std::vector<std::pair<std::string, std::string>>{{key, contents}}));
    }
    // As a pattern, a[1]*.txt matches a1.txt, but the lookup goes by exact name, so asking for
    // a1.txt has to fail.
    const auto failure = caught<EA::Failure>([&] { backing.extract("a1.txt", folder("none"), {}); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "a1.txt is not in this archive");
}

TEST_F(ExternalArchiveTest, DotSlashNamesAreShownPlainAndAskedForAsListed)
{
    EA::Backing backing = EA::openForBrowsing(crafted("dot-slash"));
    // Compared without sorting, so browsing must also keep the archive's order.
    EXPECT_EQ(backing.listed, (std::vector<ArchiveBackingEntry>{{"docs/", std::nullopt, crafted1970},
                                                                {"docs/a.txt", 2, crafted1970},
                                                                {"b.txt", 2, crafted1970}}));
    // The key of a folder has no "/" at its end, though the listed name keeps it. Repeated "./"
    // parts are all removed, so "././b.txt" is shown as b.txt, and the full spelling is kept for
    // the extraction.
    EXPECT_EQ(backing.spelling,
              (std::map<std::string, std::string>{
                  {"docs", "./docs/"}, {"docs/a.txt", "./docs/a.txt"}, {"b.txt", "././b.txt"}}));
    const std::string reading = folder("reading");
    backing.extract("b.txt", reading, {});
    EXPECT_EQ(test::treeContents(reading),
              (std::vector<std::pair<std::string, std::string>>{{"b.txt", "b\n"}}));
}

TEST_F(ExternalArchiveTest, ASmallArchiveDeclaringAHugeFileIsRefusedButTested)
{
    // GNU tar stores a sparse file of 2,000,000,000 bytes in a 10 KB archive.
    fs::create_directories(temp / "sparse");
    test::writeFile(temp / "sparse" / "big.bin", "");
    // Growing the file this way writes no data; it is one hole, of which --sparse stores little
    // more than the size.
    fs::resize_file(temp / "sparse" / "big.bin", 2'000'000'000);
    const std::string archive = (temp / "huge.tar").string();
    ASSERT_EQ(
        test::runCommand({"tar", "--sparse", "-cf", archive, "-C", (temp / "sparse").string(), "big.bin"})
            .exitCode,
        0);
    // GNU tar fills its output up to records of 20 blocks of 512 bytes, so the smallest archive
    // has 10,240 bytes.
    ASSERT_EQ(fs::file_size(archive), 10'240u);
    // Sizes are shown in thousands: 2,000,000,000 bytes as 2 GB and 10,240 bytes as 10 KB.
    const std::string expected =
        "the archive says it holds 2 GB, far more than a file of 10 KB can honestly hold";
    for (const auto &operation : std::vector<std::function<void()>>{
             [&] { EA::openForBrowsing(archive); }, [&] { EA::unpack(archive, folder("out")); }}) {
        const auto failure = caught<EA::Failure>(operation);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->description(), expected);
    }
    EXPECT_TRUE(isEmptyFolder(folder("out")));
    // Testing is not held to the declared size, so it reads the archive through and counts its one
    // entry.
    EXPECT_EQ(EA::test(archive), 1);
}

TEST_F(ExternalArchiveTest, UnpackedPermissionsAreTheUsersOwn)
{
    const std::string destination = folder("out");
    EA::unpack(crafted("setuid"), destination);
    struct stat status {};
    // Without this assertion a failed stat would leave the zeroed status, and the mode check below
    // would pass on it.
    ASSERT_EQ(::stat((fs::path(destination) / "tool").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_ISUID | S_ISGID), 0u);
    // The file belongs to the user who unpacked it, whatever owner the archive names.
    EXPECT_EQ(status.st_uid, ::getuid());

    const std::string second = folder("second");
    EA::unpack(crafted("locked-folder"), second);
    ASSERT_EQ(::stat((fs::path(second) / "locked").c_str(), &status), 0);
    // Just the owner's three bits are looked at. Reading the file inside then proves that the
    // folder was also open to its contents.
    EXPECT_EQ(status.st_mode & 0700, 0700u);
    EXPECT_EQ(test::readFile(fs::path(second) / "locked" / "f.txt"), "inside\n");
}

TEST_F(ExternalArchiveTest, AStopBeforeTheRunStartsNothing)
{
    std::stop_source stop;
    stop.request_stop();
    // The archive is made first and the token is already stopped when it is handed over, so the
    // call must throw the cancellation and return no count.
    const auto error = caught<TransferError>([&] { EA::test(crafted("wildcards"), stop.get_token()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::cancelled);
}

} // namespace
} // namespace corvane
