/*
 * Checks the rules for changing attributes without touching a disk. A Mask holds one add, remove
 * or unchanged choice for each of the nine permission bits, and applyingPermissions folds those
 * choices into a given mode while leaving all other bits alone. An AttributeChange joins a mask
 * with an optional date and with flags for recursion, files and folders, which decide what it
 * applies to. The remaining tests fix the texts of the choices, the equality of outcomes and the
 * defaults of a new change.
 */
#include "TransferCore/Attributes/AttributeChange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using BitChange = AttributeChange::BitChange;
using Mask = AttributeChange::Mask;
using Outcome = AttributeChange::Outcome;
using Kind = RemoteEntry::Kind;

// Every field of the mask alone, with the one bit it must touch.
struct FieldCase {
    std::string name;
    // A pointer to member lets a row name the field, so one test body can set any of the nine.
    BitChange Mask::*field;
    std::uint16_t bit;
};

class MaskFieldTest : public testing::TestWithParam<FieldCase> {};

// Starting from 0 shows that adding sets no other bit, and starting from 07777 that removing
// clears no other. For ownerRead, removing gives 07777 without 0400, which is 07377. The second
// half reuses the mask, as the new choice simply overwrites the first.
TEST_P(MaskFieldTest, AddsAndRemovesOnlyItsOwnBit)
{
    Mask mask;
    mask.*GetParam().field = BitChange::add;
    EXPECT_EQ(mask.applyingPermissions(0), GetParam().bit);
    EXPECT_EQ(mask.applyingPermissions(07777), 07777);
    EXPECT_TRUE(mask.changesAnything());

    mask.*GetParam().field = BitChange::remove;
    EXPECT_EQ(mask.applyingPermissions(07777), 07777 & ~GetParam().bit);
    EXPECT_EQ(mask.applyingPermissions(0), 0);
    EXPECT_TRUE(mask.changesAnything());
}

INSTANTIATE_TEST_SUITE_P(AttributeChange, MaskFieldTest,
                         testing::Values(FieldCase{"ownerRead", &Mask::ownerRead, 0400},
                                         FieldCase{"ownerWrite", &Mask::ownerWrite, 0200},
                                         FieldCase{"ownerExecute", &Mask::ownerExecute, 0100},
                                         FieldCase{"groupRead", &Mask::groupRead, 0040},
                                         FieldCase{"groupWrite", &Mask::groupWrite, 0020},
                                         FieldCase{"groupExecute", &Mask::groupExecute, 0010},
                                         FieldCase{"otherRead", &Mask::otherRead, 0004},
                                         FieldCase{"otherWrite", &Mask::otherWrite, 0002},
                                         FieldCase{"otherExecute", &Mask::otherExecute, 0001}),
                         [](const auto &info) { return info.param.name; });

// The order runs from owner read down to other execute, so index 4 is groupWrite (020) and index 8
// is otherExecute (001).
TEST(AttributeChange, BitChangesListTheNineBitsInModeOrder)
{
    Mask mask;
    mask.groupWrite = BitChange::add;
    mask.otherExecute = BitChange::remove;
    const auto pairs = mask.bitChanges();
    const std::vector<std::uint16_t> expectedBits{0400, 0200, 0100, 040, 020, 010, 004, 002, 001};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pairs[i].first, expectedBits[i]) << i;
    EXPECT_EQ(pairs[4].second, BitChange::add);
    EXPECT_EQ(pairs[8].second, BitChange::remove);
    EXPECT_EQ(pairs[0].second, BitChange::unchanged);
}

struct ModeCase {
    std::string name;
    Mask mask;
    std::uint16_t mode;
    std::uint16_t expected;
};

class ApplyingPermissionsTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ApplyingPermissionsTest, ChangesOnlyTheChosenBits)
{
    EXPECT_EQ(GetParam().mask.applyingPermissions(GetParam().mode), GetParam().expected);
}

// The second field is optional. A null pointer to member must not be written through, hence the
// check before it is used.
Mask maskWith(BitChange Mask::*first, BitChange firstChange, BitChange Mask::*second = nullptr,
              BitChange secondChange = BitChange::unchanged)
{
    Mask mask;
    mask.*first = firstChange;
    if (second)
        mask.*second = secondChange;
    return mask;
}

// Goes through Mask::fields instead of naming the nine fields, so it follows whatever that table
// lists.
Mask everyBit(BitChange change)
{
    Mask mask;
    for (const auto &[bit, field] : Mask::fields)
        mask.*field = change;
    return mask;
}

// In the first row 0644 gains 020 to become 0664, then loses 004 and ends as 0660. Set-user-ID,
// set-group-ID, sticky and file type bits lie outside the mask, so 03777 with all nine bits
// removed keeps 03000. The value 0177777 fills all 16 bits, which shows that an empty mask passes
// a mode through whole.
INSTANTIATE_TEST_SUITE_P(
    AttributeChange, ApplyingPermissionsTest,
    testing::Values(
        ModeCase{"GroupWriteAddedOtherReadRemoved",
                 maskWith(&Mask::groupWrite, BitChange::add, &Mask::otherRead, BitChange::remove), 0644,
                 0660},
        ModeCase{"SetUserIdSurvives", maskWith(&Mask::otherExecute, BitChange::remove), 04755, 04754},
        ModeCase{"StickyAndSetGroupIdSurvive", everyBit(BitChange::remove), 03777, 03000},
        ModeCase{"FileTypeBitsSurvive", maskWith(&Mask::ownerExecute, BitChange::add), 0100644, 0100744},
        ModeCase{"AddingASetBitChangesNothing", maskWith(&Mask::ownerRead, BitChange::add), 0644, 0644},
        ModeCase{"RemovingAClearBitChangesNothing", maskWith(&Mask::otherWrite, BitChange::remove), 0644,
                 0644},
        ModeCase{"NothingChosenPassesEveryBit", Mask{}, 0177777, 0177777},
        ModeCase{"EveryBitAdded", everyBit(BitChange::add), 0, 0777}),
    [](const auto &info) { return info.param.name; });

struct ChangesAnythingCase {
    std::string name;
    Mask mask;
    std::optional<Date> date;
    // The mask knows nothing of the date, so the two answers differ when only a date is chosen.
    bool maskChanges;
    bool changeChanges;
};

class ChangesAnythingTest : public testing::TestWithParam<ChangesAnythingCase> {};

TEST_P(ChangesAnythingTest, AskedOfTheMaskAndOfTheChange)
{
    // All three flags are on, so the "NothingChosen" row also shows that flags alone do not make a
    // change.
    const AttributeChange change{GetParam().mask, GetParam().date, true, true, true};
    EXPECT_EQ(change.mask.changesAnything(), GetParam().maskChanges);
    EXPECT_EQ(change.changesAnything(), GetParam().changeChanges);
}

// Any set date will do here; this one is 18'250 days after the clock's epoch.
const Date someDate = toDate(std::chrono::system_clock::time_point{} + std::chrono::hours{24 * 365 * 50});

INSTANTIATE_TEST_SUITE_P(
    AttributeChange, ChangesAnythingTest,
    testing::Values(ChangesAnythingCase{"NothingChosen", Mask{}, std::nullopt, false, false},
                    ChangesAnythingCase{"OnlyADate", Mask{}, someDate, false, true},
                    ChangesAnythingCase{"OneBitAdded", maskWith(&Mask::otherExecute, BitChange::add),
                                        std::nullopt, true, true},
                    ChangesAnythingCase{"OneBitRemoved", maskWith(&Mask::ownerRead, BitChange::remove),
                                        std::nullopt, true, true}),
    [](const auto &info) { return info.param.name; });

struct AppliesCase {
    std::string name;
    bool files;
    bool directories;
    bool recursive;
    Kind kind;
    bool expected;
};

class AppliesTest : public testing::TestWithParam<AppliesCase> {};

TEST_P(AppliesTest, DecidesByKindAndFlags)
{
    const auto &row = GetParam();
    // The order differs from that of the row: AttributeChange takes recursion first, then files,
    // then folders. All three are bool, so a mix-up would still compile.
    const AttributeChange change{Mask{}, std::nullopt, row.recursive, row.files, row.directories};
    EXPECT_EQ(change.applies(row.kind), row.expected);
}

// Files and folders each obey their own flag, and recursion does not stand in for the folder flag.
// Links and other kinds are refused even with every flag on.
INSTANTIATE_TEST_SUITE_P(
    AttributeChange, AppliesTest,
    testing::Values(AppliesCase{"FileWithFilesOn", true, false, false, Kind::file, true},
                    AppliesCase{"FileWithFilesOff", false, true, false, Kind::file, false},
                    AppliesCase{"FolderWithFoldersOn", false, true, false, Kind::directory, true},
                    AppliesCase{"FolderWithFoldersOffEvenWhenRecursive", true, false, true, Kind::directory,
                                false},
                    AppliesCase{"LinkNeverWithBothOn", true, true, true, Kind::symlink, false},
                    AppliesCase{"OtherNeverWithBothOn", true, true, true, Kind::other, false}),
    [](const auto &info) { return info.param.name; });

struct BitChangeTextCase {
    std::string name;
    std::string text;
    std::optional<BitChange> expected;
};

class BitChangeTextTest : public testing::TestWithParam<BitChangeTextCase> {};

TEST_P(BitChangeTextTest, AcceptsExactlyTheThreeNames)
{
    EXPECT_EQ(parseEnum<BitChange>(GetParam().text), GetParam().expected);
}

// Matching is exact: neither case nor surrounding spaces are forgiven, and an unknown word gives
// an empty result, not "unchanged".
INSTANTIATE_TEST_SUITE_P(AttributeChange, BitChangeTextTest,
                         testing::Values(BitChangeTextCase{"Unchanged", "unchanged", BitChange::unchanged},
                                         BitChangeTextCase{"Add", "add", BitChange::add},
                                         BitChangeTextCase{"Remove", "remove", BitChange::remove},
                                         BitChangeTextCase{"CapitalisedAdd", "Add", std::nullopt},
                                         BitChangeTextCase{"Empty", "", std::nullopt},
                                         BitChangeTextCase{"TheSheetsWordLeave", "leave", std::nullopt},
                                         BitChangeTextCase{"TrailingSpace", "add ", std::nullopt}),
                         [](const auto &info) { return info.param.name; });

TEST(AttributeChange, BitChangeCasesAreInDeclarationOrderAndNamedByTheirText)
{
    const auto cases = allCases<BitChange>();
    // An assertion that ends the test, because the lines below index three elements.
    ASSERT_EQ(cases.size(), 3U);
    EXPECT_EQ(toString(cases[0]), "unchanged");
    EXPECT_EQ(toString(cases[1]), "add");
    EXPECT_EQ(toString(cases[2]), "remove");
}

TEST(AttributeChange, OutcomesAreEqualByKindAndText)
{
    // The same text under two kinds must differ, since an entry that was never tried is not the
    // same as one that failed.
    EXPECT_NE(Outcome::notAttempted("x"), Outcome::failed("x"));
    EXPECT_NE(Outcome::failed("x"), Outcome::failed("y"));
    EXPECT_EQ(Outcome::changed(), Outcome::changed());
    // The extra parentheses keep the macro from taking the comma inside the braces as a separator
    // between its arguments.
    EXPECT_EQ((AttributeChange::Result{"/a", Outcome::failed("x")}),
              (AttributeChange::Result{"/a", Outcome::failed("x")}));
    EXPECT_NE((AttributeChange::Result{"/a", Outcome::changed()}),
              (AttributeChange::Result{"/b", Outcome::changed()}));
}

// A default change applies to files and folders but alters nothing until a bit or a date is
// chosen.
TEST(AttributeChange, ANewChangeAsksForNothingAndReachesFilesAndFolders)
{
    const AttributeChange change;
    EXPECT_FALSE(change.changesAnything());
    EXPECT_FALSE(change.isRecursive);
    EXPECT_TRUE(change.applies(Kind::file));
    EXPECT_TRUE(change.applies(Kind::directory));
    // The limits are the depth of folders a walk lists, 16, and the number of entries it returns,
    // 20'000.
    EXPECT_EQ(AttributeChange::walkLimits, (TreeWalk::Limits{16, 20'000}));
}

} // namespace
} // namespace corvane
