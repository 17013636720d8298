/*
 * Tests the rules for names found in archives: which file names count as browsable archives, which
 * lists of entries are refused, and why a single name is unsafe. Three tables of cases feed one
 * parameterised test each. Whole lists go through check, which throws a Refusal holding the entry
 * and the reason, while single names go through unsafeReason, which returns the reason or nothing.
 * Expected reasons are written out in full because they end up in the sentence shown to the user.
 */
#include "TransferCore/Archives/ArchiveEntryNames.h"

#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using ArchiveEntryNames::Refusal;

struct ArchiveNameCase {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores. It must also be unique within its table.
    std::string name;
    std::string fileName;
    bool isArchive;
};

class IsArchiveNameTest : public testing::TestWithParam<ArchiveNameCase> {};

TEST_P(IsArchiveNameTest, RecognisesTheBrowsableExtensionsInAnyCase)
{
    EXPECT_EQ(ArchiveEntryNames::isArchiveName(GetParam().fileName), GetParam().isArchive);
}

// The extension needs its dot: "guitar" and "tar" end in the right letters but are refused, while
// ".tar" passes with nothing before the dot. A lone .gz is not accepted although .tar.gz is.
INSTANTIATE_TEST_SUITE_P(
    Names, IsArchiveNameTest,
    testing::Values(ArchiveNameCase{"upperTarGz", "photos.TAR.GZ", true},
                    ArchiveNameCase{"tbz2", "a.tbz2", true}, ArchiveNameCase{"sevenZip", "backup.7z", true},
                    ArchiveNameCase{"rar", "old.Rar", true}, ArchiveNameCase{"plainGzip", "a.gz", false},
                    ArchiveNameCase{"zipGoesElsewhere", "a.zip", false},
                    ArchiveNameCase{"bareExtension", "tar", false}, ArchiveNameCase{"dotOnly", ".tar", true},
                    ArchiveNameCase{"extensionInsideWord", "guitar", false}),
    [](const auto &info) { return info.param.name; });

struct CheckCase {
    std::string name;
    std::vector<std::string> entries;
    // Empty means that the list is accepted. caught also gives an empty result when nothing is
    // thrown, so one comparison covers both outcomes.
    std::optional<Refusal> expected;
};

class EntryNamesCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(EntryNamesCheckTest, RefusesTheFirstUnsafeOrCollidingName)
{
    const auto refusal =
        test::caught<Refusal>([] { ArchiveEntryNames::check(GetParam().entries, "/Users/me/Downloads"); });
    EXPECT_EQ(refusal, GetParam().expected);
}

// The same spelling twice is allowed, as with dir/file, but two spellings that a case-insensitive
// volume would merge are not. An e followed by U+0301 and the single character U+00E9 are the same
// letter in Unicode, so those names collide too. The later entry is the one refused, and the
// earlier one is quoted without its closing slash.
INSTANTIATE_TEST_SUITE_P(
    Lists, EntryNamesCheckTest,
    testing::Values(
        CheckCase{"emptyList", {}, std::nullopt},
        CheckCase{"folderThenItsFile", {"dir/", "dir/file", "dir/file"}, std::nullopt},
        CheckCase{"dotAndDoubleSlashPieces", {"a/./b", "a//c"}, std::nullopt},
        CheckCase{"rootSlash", {"ok", "/"}, Refusal("/", "has no name")},
        CheckCase{"doubleSlash", {"//"}, Refusal("//", "is an absolute path")},
        CheckCase{"home", {"~/x"}, Refusal("~/x", "is an absolute path")},
        CheckCase{"backslash",
                  {"a\\b.txt"},
                  Refusal("a\\b.txt", "uses a Windows separator, which would become part of a file name")},
        CheckCase{"parentPiece", {"a/../b"}, Refusal("a/../b", R"(contains the name "." or "..")")},
        CheckCase{"rightToLeftOverride",
                  {"txt\u202Eexe.txt"},
                  Refusal("txt\u202Eexe.txt", "contains the control character \"\\u{202E}\"")},
        CheckCase{"caseCollision",
                  {"Readme.txt", "README.TXT"},
                  Refusal("README.TXT", "collides with Readme.txt on a case-insensitive volume")},
        CheckCase{"decomposedThenPrecomposed",
                  {"Cafe\u0301/", "Caf\u00E9"},
                  Refusal("Caf\u00E9", "collides with Cafe\u0301 on a case-insensitive volume")}),
    [](const auto &info) { return info.param.name; });

TEST(EntryNamesRefusal, ReadsAsTheSentenceTheUserSees)
{
    const auto refusal = test::caught<Refusal>([] { ArchiveEntryNames::check({"../x"}, "/tmp/out"); });
    ASSERT_TRUE(refusal);
    // The sentence is put together from the entry as the archive spells it and the bare reason, so
    // reasons have to read on after the word "which".
    EXPECT_EQ(refusal->description(), R"(the archive contains ../x, which contains the name "." or "..")");
}

struct ContainmentCase {
    std::string name;
    std::string destination;
    std::string trimmedName;
    // Decides whether a "." piece is tolerated. The first two cases pass the same name ./x and
    // differ only in this value.
    ArchiveEntryNames::DotPieces dots;
    std::optional<std::string> expected;
};

class UnsafeReasonTest : public testing::TestWithParam<ContainmentCase> {};

TEST_P(UnsafeReasonTest, JudgesNamesAgainstTheDestination)
{
    EXPECT_EQ(
        ArchiveEntryNames::unsafeReason(GetParam().trimmedName, GetParam().destination, GetParam().dots),
        GetParam().expected);
}

// Dots in the destination itself are not held against the name. The root destination already ends
// in its separator, so a containment check that simply added another slash would wrongly refuse
// x/y there.
INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeReasonTest,
    testing::Values(
        ContainmentCase{"dotPassed", "/d", "./x", ArchiveEntryNames::DotPieces::passed, std::nullopt},
        ContainmentCase{"dotRefused", "/d", "./x", ArchiveEntryNames::DotPieces::refused,
                        R"(contains the name "." or "..")"},
        ContainmentCase{"lineFeed", "/d", "a\nb", ArchiveEntryNames::DotPieces::passed,
                        "contains the control character \"\\n\""},
        ContainmentCase{"destinationWithDots", "/d/./e/../f/", "x", ArchiveEntryNames::DotPieces::refused,
                        std::nullopt},
        ContainmentCase{"rootDestination", "/", "x/y", ArchiveEntryNames::DotPieces::refused, std::nullopt}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
