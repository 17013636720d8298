/*
 * Checks how the ZIP code reads an archive's central directory, judges the entries it lists and
 * computes their checksums. The directory tests use real files in a temporary folder, crafted by
 * fixture name or made with the zip command. The entry checks run on Entry values built in memory,
 * so sizes of gigabytes need no data. Refusals are thrown as Failure values, which test::caught
 * turns into an optional that is empty when nothing was thrown.
 */
#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/TransferError.h"

#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using ZipArchive::Entry;
using ZipArchive::Failure;

// One crafted archive and its outcome. The name picks the archive to build and is also the test's
// suffix, so it must stay within the letters, digits and underscores that GoogleTest accepts.
struct ReadCase {
    std::string name;
    std::optional<Failure> failure;
    std::vector<std::string> names; // of the entries read, when there is no failure
};

class ZipReadEntriesTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ZipReadEntriesTest, ReadsTheDirectoryOrGivesTheFailure)
{
    const test::TempFolder folder;
    const std::string archive = test::craftedZip(folder.path(), GetParam().name);
    std::vector<std::string> names;
    // The range expression runs before the first pass of the loop, so when readEntries throws,
    // names stays empty and matches the {} of the failing rows.
    const auto failure = test::caught<Failure>([&] {
        for (const auto &entry : ZipArchive::readEntries(archive))
            names.push_back(entry.name);
    });
    EXPECT_EQ(failure, GetParam().failure) << (failure ? failure->description() : "no failure");
    EXPECT_EQ(names, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    CraftedArchives, ZipReadEntriesTest,
    testing::Values(
        ReadCase{"plain", std::nullopt, {"a.txt", "folder/", "folder/b.txt"}},
        ReadCase{"endOnly", Failure::notAnArchive(), {}}, ReadCase{"onePlusEnd", std::nullopt, {}},
        // The last end signature wins, even inside the comment: here it declares no entries.
        ReadCase{"commentWithEndSignature", std::nullopt, {}},
        ReadCase{"directoryPastEnd", Failure::truncated(), {}},
        ReadCase{"countTooHigh", Failure::truncated(), {}},
        ReadCase{"multiDisk", Failure::unsupported("more than one disk"), {}},
        ReadCase{"encrypted", Failure::unsupported("encryption"), {}},
        ReadCase{"bzip2", Failure::unsupported("a compression method other than deflate"), {}},
        ReadCase{"legacyName", Failure::unsafeEntry("an entry", "has a name that is not valid text"), {}},
        ReadCase{"asciiNameWithoutUtf8Flag", std::nullopt, {"plain.txt"}}),
    [](const auto &info) { return info.param.name; });

TEST(ZipReadEntries, TakesEveryFieldFromTheDirectory)
{
    const test::TempFolder folder;
    const auto entries = ZipArchive::readEntries(test::craftedZip(folder.path(), "plain"));
    ASSERT_EQ(entries.size(), 3U);
    const Entry &file = entries[2];
    EXPECT_EQ(file.name, "folder/b.txt");
    EXPECT_TRUE(file.isCompressed);
    EXPECT_EQ(file.uncompressedSize, 1000);
    EXPECT_LT(file.compressedSize, 100);
    EXPECT_EQ(file.crc32, ZipArchive::crc32(std::vector<std::uint8_t>(1000, 'b')));
    // A local header has 30 fixed bytes followed by the name. The entry before is folder/, with a
    // 7-byte name and no data, so the next header starts 37 bytes after it.
    EXPECT_EQ(file.localHeaderOffset, entries[1].localHeaderOffset + 30 + 7);
    EXPECT_TRUE(entries[1].isDirectory());
    EXPECT_FALSE(entries[1].isCompressed);
}

TEST(ZipReadEntries, ReadsWhatInfoZipWritesAndRefusesItsZip64AndEncryption)
{
    const test::TempFolder folder;
    test::makeSampleTree(folder / "tree");
    // Packing from inside the tree keeps the names relative, and writing one level up keeps the
    // archive from packing itself.
    test::runIn(folder / "tree", {"zip", "-q", "-r", "../plain.zip", "."});
    // -fz makes zip write ZIP64 records even for this small tree, which would otherwise fit the
    // plain format.
    test::runIn(folder / "tree", {"zip", "-q", "-r", "-fz", "../zip64.zip", "."});
    test::runIn(folder / "tree", {"zip", "-q", "-r", "-e", "-P", "secret", "../encrypted.zip", "."});

    EXPECT_EQ(ZipArchive::readEntries(folder / "plain.zip").size(), 8U); // 6 files, 2 folders
    EXPECT_EQ(test::caught<Failure>([&] { ZipArchive::readEntries(folder / "zip64.zip"); }),
              Failure::unsupported("the ZIP64 format"));
    EXPECT_EQ(test::caught<Failure>([&] { ZipArchive::readEntries(folder / "encrypted.zip"); }),
              Failure::unsupported("encryption"));
}

TEST(ZipReadEntries, RefusesFilesThatAreNoArchive)
{
    const test::TempFolder folder;
    test::writeFile(folder / "notes.txt", std::string(100'000, 'n'));
    const std::string missing = folder / "missing.zip";
    EXPECT_EQ(test::caught<Failure>([&] { ZipArchive::readEntries(folder / "notes.txt"); }),
              Failure::notAnArchive());
    const auto failure = test::caught<Failure>([&] { ZipArchive::readEntries(missing); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "could not open " + missing);
    // The size lookup reports a missing file as 0, where readEntries throws for the same path.
    EXPECT_EQ(ZipArchive::archiveSize(missing), 0);
    EXPECT_EQ(ZipArchive::archiveSize(folder / "notes.txt"), 100'000);
}

// Entries for the checks; only the fields a row names matter.
Entry file(std::string name, std::int64_t offset, std::int64_t compressed = 10,
           std::int64_t uncompressed = 10, bool deflated = true)
{
    // Positional, so it follows the member order of Entry: the offset comes after the deflate flag
    // there, though the helper takes it second. The checksum is left at 0.
    return Entry{std::move(name), compressed, uncompressed, 0, deflated, offset, std::nullopt};
}

// 64 bits wide so that the products in the rows fit: 2048 * mib is 2,147,483,648, one more than a
// 32-bit int holds.
constexpr std::int64_t mib = 1 << 20;

// One list of entries and the problem expected, if there is one. Without an archive size the total
// is not held against the archive: 2048 MiB passes with std::nullopt, while that total is refused
// for an archive of 1 MiB.
struct CheckCase {
    std::string name;
    std::vector<Entry> entries;
    std::optional<std::int64_t> archiveSize;
    std::optional<Failure> expected;
};

// The local header rows rest on offset + 30 + compressed size not passing the next offset. With x
// at 0 and 10 bytes of data the end is 40, so y passes at 40 and is refused at 39; the name's
// length is not counted. Neighbours are found by offset and not by list position: x at 100 is
// listed first, yet the clash is between y and z, and the later one is blamed.
class ZipCheckEntriesTest : public testing::TestWithParam<CheckCase> {};

TEST_P(ZipCheckEntriesTest, RefusesTheFirstProblem)
{
    const auto failure = test::caught<Failure>(
        [] { ZipArchive::checkEntries(GetParam().entries, "/home/me/out", GetParam().archiveSize); });
    EXPECT_EQ(failure, GetParam().expected) << (failure ? failure->description() : "no failure");
}

// A total may reach the larger of 1 GiB and 400 times the archive: 2 x 512 MiB passes for 1 MiB,
// and 2048 MiB passes for 6 MiB, whose limit is 2400 MiB. The ratio of a deflated entry matters
// above 100 MiB: 200 MiB from 1 MiB is 200 and passes, from 1,000,000 bytes it is about 209.7 and
// is refused. Names are compared without the closing slash, case or Unicode composition. The last
// row breaks both the name and the ratio rule, which fixes the order of those checks.
INSTANTIATE_TEST_SUITE_P(
    Entries, ZipCheckEntriesTest,
    testing::Values(
        CheckCase{"emptyArchive", {}, 0, std::nullopt},
        CheckCase{"nestedNames", {file("a/", 0, 0, 0), file("a/b", 30), file("a/c/d", 70)}, 0, std::nullopt},
        CheckCase{"sharedLocalHeader",
                  {file("x", 100), file("y", 0), file("z", 0)},
                  0,
                  Failure::suspiciousExpansion("z")},
        CheckCase{"dataRunsIntoNextHeader",
                  {file("x", 0, 10), file("y", 39)},
                  0,
                  Failure::suspiciousExpansion("y")},
        CheckCase{"dataEndsAtNextHeader", {file("x", 0, 10), file("y", 40)}, 0, std::nullopt},
        CheckCase{"totalAboveFloorOnSmallArchive",
                  {file("x", 0, 10, 1024 * mib), file("y", 40, 10, 1024 * mib)},
                  mib,
                  Failure::suspiciousExpansion("its contents")},
        CheckCase{"totalAtFloor",
                  {file("x", 0, 10, 512 * mib, false), file("y", 40, 10, 512 * mib, false)},
                  mib,
                  std::nullopt},
        CheckCase{"totalWithin400TimesArchive", {file("x", 0, 10, 2048 * mib, false)}, 6 * mib, std::nullopt},
        CheckCase{
            "totalWithoutArchiveSize", {file("x", 0, 10, 2048 * mib, false)}, std::nullopt, std::nullopt},
        CheckCase{"ratio200Passes", {file("big", 0, mib, 200 * mib)}, std::nullopt, std::nullopt},
        CheckCase{"ratio209Refused",
                  {file("big", 0, 1'000'000, 200 * mib)},
                  std::nullopt,
                  Failure::suspiciousExpansion("big")},
        CheckCase{"hundredMibAnyRatio", {file("big", 0, 1, 100 * mib)}, std::nullopt, std::nullopt},
        CheckCase{"storedNeverByRatio", {file("big", 0, 1, 200 * mib, false)}, std::nullopt, std::nullopt},
        CheckCase{
            "parent", {file("../x", 0)}, 0, Failure::unsafeEntry("../x", R"(contains the name "." or "..")")},
        CheckCase{
            "dotPiece", {file("./x", 0)}, 0, Failure::unsafeEntry("./x", R"(contains the name "." or "..")")},
        CheckCase{"parentInside",
                  {file("a/../b", 0)},
                  0,
                  Failure::unsafeEntry("a/../b", R"(contains the name "." or "..")")},
        CheckCase{"absolute", {file("/etc/x", 0)}, 0, Failure::unsafeEntry("/etc/x", "is an absolute path")},
        CheckCase{"home", {file("~/x", 0)}, 0, Failure::unsafeEntry("~/x", "is an absolute path")},
        CheckCase{"backslash",
                  {file("..\\x", 0)},
                  0,
                  Failure::unsafeEntry("..\\x",
                                       "uses a Windows separator, which would become part of a file name")},
        CheckCase{"noName", {file("/", 0)}, 0, Failure::unsafeEntry("/", "has no name")},
        CheckCase{"escapeCharacter",
                  {file("a/\x1B[31m", 0)},
                  0,
                  Failure::unsafeEntry("a/\x1B[31m", "contains the control character \"\\u{1B}\"")},
        CheckCase{"folderAndFileDifferingInCase",
                  {file("a/", 0, 0, 0), file("A", 30)},
                  0,
                  Failure::collidingEntries({"a", "A"})},
        CheckCase{"folderListedTwice",
                  {file("a/", 0, 0, 0), file("a/", 30, 0, 0)},
                  0,
                  Failure::collidingEntries({"a", "a"})},
        CheckCase{"decomposedAndPrecomposed",
                  {file("Cafe\u0301.txt", 0), file("Caf\u00E9.txt", 40)},
                  0,
                  Failure::collidingEntries({"Cafe\u0301.txt", "Caf\u00E9.txt"})},
        CheckCase{"nameCheckedBeforeRatio",
                  {file("../big", 0, 1, 200 * mib)},
                  std::nullopt,
                  Failure::unsafeEntry("../big", R"(contains the name "." or "..")")}),
    [](const auto &info) { return info.param.name; });

// Pins the wording. Arguments are set into a fixed sentence, except that io gives back its text
// unchanged.
TEST(ZipFailure, DescriptionsAreTheSentencesShown)
{
    EXPECT_EQ(Failure::unsupported("encryption").description(),
              "this archive uses encryption, which Corvane does not read");
    EXPECT_EQ(Failure::collidingEntries({"a", "A"}).description(),
              "the archive contains names that collide on this volume: a, A");
    EXPECT_EQ(Failure::suspiciousExpansion("its contents").description(),
              "its contents claims to expand to far more than the archive can hold");
    EXPECT_EQ(Failure::unsafeEntry("../x", R"(contains the name "." or "..")").description(),
              R"(the archive contains ../x, which contains the name "." or "..")");
    EXPECT_EQ(Failure::truncated().description(), "the archive ends in the middle of its own directory");
    EXPECT_EQ(Failure::io("x is gone").description(), "x is gone");
}

TEST(ZipCrc32, IsTheStandardCrcAndContinuesAcrossPieces)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::uint32_t whole = ZipArchive::crc32(bytes);
    // The well-known CRC-32 of this sentence ties the result to the standard and not to the
    // function's own output.
    EXPECT_EQ(whole, 0x414FA339U);
    const std::span<const std::uint8_t> all(bytes);
    // The inner call covers bytes 0 to 9 and its result seeds the outer call over the other 33 of
    // the 43, so data can be summed piece by piece.
    EXPECT_EQ(ZipArchive::crc32(all.subspan(10), ZipArchive::crc32(all.first(10))), whole);
    // An empty piece hands the running value back unchanged; from the default start that value is
    // 0, the checksum of an empty file.
    EXPECT_EQ(ZipArchive::crc32({}, whole), whole);
    EXPECT_EQ(ZipArchive::crc32({}), 0U);
}

} // namespace
} // namespace corvane
