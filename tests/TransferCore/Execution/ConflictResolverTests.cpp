/*
 * Checks the rules that decide what happens when something may already stand at a transfer's
 * target path. The resolver gets the observation of the target, the source snapshot and the
 * folder's names as plain arguments, so these tests work on made-up values instead of a disk.
 * Small builders produce those inputs and the expected outcomes, and tables feed them to
 * parameterised tests. One table covers pairs of source and target kinds that the policy cannot
 * sway, the next lets policy and dates decide between two files. Further tests pin down the search
 * for a free numbered name and the comparison of two dates on their own.
 */
#include "TransferCore/Execution/ConflictResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A fixed instant instead of the clock keeps the rows repeatable: the dates in these tests are
// written as an offset from it, such as targetTime + 3s.
const Date targetTime = Date(1'700'000'000s);
const std::string targetPath = "/srv/docs/report.pdf";

// The size of 2048 differs from the 4096 bytes of sourceAt, so a comparison that swapped the two
// sides would not equal the expected one. The default name matches the last part of targetPath.
PathObservation presentEntry(RemoteEntry::Kind kind, std::string name = "report.pdf")
{
    return PathObservation::present(RemoteEntry{std::move(name), kind, 2048, targetTime, std::nullopt});
}

// Passing no date gives a source that was looked at but has no known time. That is a different
// case from passing no snapshot at all, and the policy table has rows for both.
SourceSnapshot sourceAt(std::optional<Date> modifiedAt)
{
    return SourceSnapshot{4096, modifiedAt, std::nullopt};
}

// The folder listing is fixed to "report.pdf" alone, so number 2 is free and keep-both must answer
// "report 2.pdf" through this helper.
ConflictOutcome resolveFile(ConflictPolicy policy, const std::optional<SourceSnapshot> &source,
                            const PathObservation &existing = presentEntry(RemoteEntry::Kind::file))
{
    return ConflictResolver::resolve(SourceKind::file, existing, targetPath, policy, {"report.pdf"}, source);
}

// The question carries the policy along with the comparison, so a row must name the policy under
// which the user is asked: ask and replaceIfNewer can both end here.
ConflictOutcome question(ConflictPolicy policy, ConflictComparison comparison)
{
    return ConflictOutcome::ask(interaction::ResolveConflict{targetPath, policy, comparison});
}

// Rows that decide before any policy is looked at: the outcome is the same under all five.
struct KindCase {
    // Becomes the test's name through the lambda at the end of the table, so it must be unique
    // there and hold only characters that GoogleTest accepts in names: ASCII letters, digits and
    // underscores.
    const char *label;
    SourceKind sourceKind;
    PathObservation existing;
    ConflictOutcome expected;
};

class ConflictKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(ConflictKindTest, DecidesAlikeUnderEveryPolicy)
{
    // The trace adds the policy to a failure message; without it a failing row would not tell
    // which pass through the loop broke.
    for (ConflictPolicy policy : allCases<ConflictPolicy>()) {
        SCOPED_TRACE(std::string(toString(policy)));
        // The source is 10 s newer than the target, well past the two-second tolerance. For two
        // files the policies would then give different answers, such as skip and proceed, so one
        // common answer shows that the kinds alone decided.
        EXPECT_EQ(ConflictResolver::resolve(GetParam().sourceKind, GetParam().existing, targetPath, policy,
                                            {"report.pdf"}, sourceAt(targetTime + 10s)),
                  GetParam().expected);
    }
}

const std::string cannotRuleOut = "the destination could not be read, so a conflict cannot be ruled out";

// An absent target or a folder meeting a folder proceeds, and an unreadable target is refused
// because absence was not proven. A file meeting a symlink or another file is left out here, since
// there the policy has its say.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConflictKindTest,
    testing::Values(
        KindCase{"fileOntoNothing", SourceKind::file, PathObservation::absent(), ConflictOutcome::proceed()},
        KindCase{"folderOntoNothing", SourceKind::directory, PathObservation::absent(),
                 ConflictOutcome::proceed()},
        KindCase{"fileOntoUnreadable", SourceKind::file, PathObservation::unreadable(),
                 ConflictOutcome::refuse(cannotRuleOut)},
        KindCase{"folderOntoUnreadable", SourceKind::directory, PathObservation::unreadable(),
                 ConflictOutcome::refuse(cannotRuleOut)},
        KindCase{"folderOntoFolder", SourceKind::directory, presentEntry(RemoteEntry::Kind::directory),
                 ConflictOutcome::proceed()},
        KindCase{"fileOntoFolder", SourceKind::file, presentEntry(RemoteEntry::Kind::directory),
                 ConflictOutcome::refuse("a directory already exists at the destination")},
        KindCase{"folderOntoFile", SourceKind::directory, presentEntry(RemoteEntry::Kind::file),
                 ConflictOutcome::refuse("a file already exists where the directory would go")},
        KindCase{"folderOntoLink", SourceKind::directory, presentEntry(RemoteEntry::Kind::symlink),
                 ConflictOutcome::refuse("a file already exists where the directory would go")},
        KindCase{"folderOntoOther", SourceKind::directory, presentEntry(RemoteEntry::Kind::other),
                 ConflictOutcome::refuse("a file already exists where the directory would go")}),
    [](const auto &info) { return std::string(info.param.label); });

struct PolicyCase {
    const char *label;
    ConflictPolicy policy;
    std::optional<SourceSnapshot> source;
    ConflictOutcome expected;
};

class ConflictPolicyTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(ConflictPolicyTest, DecidesWhenAFileMeetsAFile)
{
    // Uses the default target of resolveFile, a plain file dated targetTime, so a row varies
    // nothing but the policy and the source.
    EXPECT_EQ(resolveFile(GetParam().policy, GetParam().source), GetParam().expected);
}

// Builds the comparison expected for a source made by sourceAt: 4096 bytes against the 2048 bytes
// and fixed date of presentEntry. The sizes here must change together with those two builders.
ConflictComparison comparedWith(std::optional<Date> sourceTime)
{
    return {4096, sourceTime, 2048, targetTime};
}

// The date rows fix the tolerance as strict. A lead of 2 s plus one microsecond proceeds, while
// exactly 2 s in either direction asks, as does a missing source time or snapshot. The replace row
// uses a source 60 s older than the target, which shows that plain replace ignores the dates.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConflictPolicyTest,
    testing::Values(
        PolicyCase{"ask", ConflictPolicy::ask, sourceAt(targetTime + 60s),
                   question(ConflictPolicy::ask, comparedWith(targetTime + 60s))},
        PolicyCase{"askWithoutSnapshot", ConflictPolicy::ask, std::nullopt,
                   question(ConflictPolicy::ask, {std::nullopt, std::nullopt, 2048, targetTime})},
        PolicyCase{"skip", ConflictPolicy::skip, sourceAt(targetTime + 60s), ConflictOutcome::skip()},
        PolicyCase{"replace", ConflictPolicy::replace, sourceAt(targetTime - 60s),
                   ConflictOutcome::proceed()},
        PolicyCase{"keepBoth", ConflictPolicy::keepBoth, sourceAt(targetTime),
                   ConflictOutcome::renameTo("report 2.pdf")},
        PolicyCase{"newerByThreeSeconds", ConflictPolicy::replaceIfNewer, sourceAt(targetTime + 3s),
                   ConflictOutcome::proceed()},
        PolicyCase{"olderByThreeSeconds", ConflictPolicy::replaceIfNewer, sourceAt(targetTime - 3s),
                   ConflictOutcome::skip()},
        PolicyCase{"newerByJustOverTwoSeconds", ConflictPolicy::replaceIfNewer,
                   sourceAt(targetTime + 2s + 1us), ConflictOutcome::proceed()},
        PolicyCase{"newerByExactlyTwoSeconds", ConflictPolicy::replaceIfNewer, sourceAt(targetTime + 2s),
                   question(ConflictPolicy::replaceIfNewer, comparedWith(targetTime + 2s))},
        PolicyCase{"olderByExactlyTwoSeconds", ConflictPolicy::replaceIfNewer, sourceAt(targetTime - 2s),
                   question(ConflictPolicy::replaceIfNewer, comparedWith(targetTime - 2s))},
        PolicyCase{"sameTime", ConflictPolicy::replaceIfNewer, sourceAt(targetTime),
                   question(ConflictPolicy::replaceIfNewer, comparedWith(targetTime))},
        PolicyCase{"sourceWithoutTime", ConflictPolicy::replaceIfNewer, sourceAt(std::nullopt),
                   question(ConflictPolicy::replaceIfNewer, comparedWith(std::nullopt))},
        PolicyCase{"noSnapshot", ConflictPolicy::replaceIfNewer, std::nullopt,
                   question(ConflictPolicy::replaceIfNewer, {std::nullopt, std::nullopt, 2048, targetTime})}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ConflictResolverTest, TargetWithoutTimeMakesReplaceIfNewerAsk)
{
    // Both optional fields at the end are empty, so the entry has a size of 10 but no modification
    // time.
    const auto undated =
        PathObservation::present(RemoteEntry{"report.pdf", RemoteEntry::Kind::file, 10, {}, {}});
    // Even a source dated an hour after targetTime cannot be called newer than an unknown date, so
    // the policy falls back to the question, which passes the missing date on as it is.
    EXPECT_EQ(resolveFile(ConflictPolicy::replaceIfNewer, sourceAt(targetTime + 3600s), undated),
              question(ConflictPolicy::replaceIfNewer, {4096, targetTime + 3600s, 10, std::nullopt}));
}

TEST(ConflictResolverTest, SymbolicLinkAtTheTargetIsTreatedAsAFile)
{
    // The dates are equal here, so proceeding comes from the replace policy and not from the
    // source being newer.
    EXPECT_EQ(
        resolveFile(ConflictPolicy::replace, sourceAt(targetTime), presentEntry(RemoteEntry::Kind::symlink)),
        ConflictOutcome::proceed());
    EXPECT_EQ(
        resolveFile(ConflictPolicy::keepBoth, sourceAt(targetTime), presentEntry(RemoteEntry::Kind::symlink)),
        ConflictOutcome::renameTo("report 2.pdf"));
}

TEST(ConflictResolverTest, KeptCopyIsNamedAfterOurTargetPathNotTheReportedName)
{
    // A server may report any name for the entry it finds; the new name must stay beside our own target.
    for (const std::string reported : {"../../etc/passwd", "other.txt", ""}) {
        // Only the reported name varies while targetPath stays the same, so "report 2.pdf" must
        // come out for a path with parent steps, for an unrelated name and for an empty one.
        EXPECT_EQ(resolveFile(ConflictPolicy::keepBoth, sourceAt(targetTime),
                              presentEntry(RemoteEntry::Kind::file, reported)),
                  ConflictOutcome::renameTo("report 2.pdf"));
    }
    // The target is a bare name without a folder, and the entry still reports "report.pdf". With
    // "notes.txt" and "notes 2.txt" taken the answer is "notes 3.txt", and keep-both gets there
    // without a source snapshot.
    EXPECT_EQ(ConflictResolver::resolve(SourceKind::file, presentEntry(RemoteEntry::Kind::file), "notes.txt",
                                        ConflictPolicy::keepBoth, {"notes.txt", "notes 2.txt"}, std::nullopt),
              ConflictOutcome::renameTo("notes 3.txt"));
}

struct FreeNameCase {
    const char *label;
    std::string name;
    std::vector<std::string> existing;
    std::string expected;
};

class FreeNameTest : public testing::TestWithParam<FreeNameCase> {};

TEST_P(FreeNameTest, FindsTheFirstFreeNumberedName)
{
    // Calls the name search directly, without a conflict around it, so the listing may be empty or
    // lack the name itself.
    EXPECT_EQ(ConflictResolver::freeName(GetParam().name, GetParam().existing), GetParam().expected);
}

// Numbering starts at 2 even when the plain name is free, and the lowest gap wins: with 2 and 4
// taken the answer is 3. The number goes before the last extension, but a leading or trailing dot
// does not start one. Names are compared by folded and composed form, yet the result keeps the
// given spelling. The split literals are needed because a hex escape would swallow the following
// "e" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Names, FreeNameTest,
    testing::Values(
        FreeNameCase{"caseInsensitive", "report.pdf", {"report.pdf", "Report 2.PDF"}, "report 3.pdf"},
        FreeNameCase{"lastExtensionOnly", "archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
        FreeNameCase{"noExtension", "Makefile", {"Makefile"}, "Makefile 2"},
        FreeNameCase{"emptyFolder", "report.pdf", {}, "report 2.pdf"},
        FreeNameCase{"neverTheNameItself", "report.pdf", {"other.txt"}, "report 2.pdf"},
        FreeNameCase{"dotFile", ".bashrc", {".bashrc", ".bashrc 2"}, ".bashrc 3"},
        FreeNameCase{"trailingDot", "notes.", {"notes."}, "notes. 2"},
        FreeNameCase{"keepsTheGivenSpelling", "REPORT.PDF", {"report 2.pdf"}, "REPORT 3.PDF"},
        FreeNameCase{"gapIsTaken", "a.txt", {"a 2.txt", "a 4.txt"}, "a 3.txt"},
        FreeNameCase{"manyTaken",
                     "a.txt",
                     {"a 2.txt", "a 3.txt", "a 4.txt", "a 5.txt", "a 6.txt", "a 7.txt", "a 8.txt", "a 9.txt",
                      "a 10.txt"},
                     "a 11.txt"},
        // "é" precomposed (U+00E9) against "e" + U+0301: the same name.
        FreeNameCase{"composedExistingName", "Caf\xC3\xA9.txt", {"Cafe\xCC\x81 2.txt"}, "Caf\xC3\xA9 3.txt"},
        FreeNameCase{"decomposedNewName", "Cafe\xCC\x81.txt", {"Caf\xC3\xA9 2.TXT"}, "Cafe\xCC\x81 3.txt"},
        // Full case folding: "ß" and "SS" are one name on a case-insensitive folder.
        FreeNameCase{"fullCaseFolding",
                     "Stra\xC3\x9F"
                     "e.txt",
                     {"STRASSE 2.TXT"},
                     "Stra\xC3\x9F"
                     "e 3.txt"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ConflictComparisonTest, NewerSideHonoursTheTolerance)
{
    // Both sizes are 1, so nothing but the dates can tell the sides apart. The tolerance of 2.0 is
    // in seconds, as the cases below show.
    const auto compare = [](std::optional<Date> source, std::optional<Date> target) {
        return ConflictComparison{1, source, 1, target}.newerSide(2.0);
    };
    using Side = ConflictComparison::Side;
    EXPECT_EQ(compare(targetTime + 1s, targetTime), Side::indistinguishable);
    EXPECT_EQ(compare(targetTime + 3s, targetTime), Side::source);
    EXPECT_EQ(compare(targetTime - 3s, targetTime), Side::target);
    // A difference equal to the tolerance still counts as no difference, in line with the exact
    // two-second rows of the policy table.
    EXPECT_EQ(compare(targetTime + 2s, targetTime), Side::indistinguishable);
    // One missing date, on either side, makes the sides indistinguishable; it does not make the
    // dated side the newer one.
    EXPECT_EQ(compare(std::nullopt, targetTime), Side::indistinguishable);
    EXPECT_EQ(compare(targetTime, std::nullopt), Side::indistinguishable);
}

} // namespace
} // namespace corvane
