/*
 * Checks the exact texts a listing shows and speaks for its entries: permission bits, sizes,
 * dates, the spoken label and the totals line. Table-driven suites pair an input with the text
 * expected of it, and plain tests cover measured folder sizes, dates and labels. One builder makes
 * entries that share a single name, so the same entry can be looked up in a size map, and one
 * fixed UTC moment is formatted under several locales and zones.
 */
#include "Corvane/Pane/ListingTexts.h"

#include "TransferCore/Listing/ByteCountText.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane {
namespace {

using Kind = RemoteEntry::Kind;

// The name is fixed because the measured-size test looks entries up under the key "item". A size
// left out is absent, not zero, and the two give different texts.
RemoteEntry entry(Kind kind, std::optional<std::int64_t> size = std::nullopt,
                  std::optional<Date> modified = std::nullopt)
{
    return RemoteEntry{"item", kind, size, modified, std::nullopt};
}

// 2024-03-05 13:07:42 UTC.
const Date someDate = Date(std::chrono::sys_days(std::chrono::year(2024) / 3 / 5)) + std::chrono::hours(13) +
                      std::chrono::minutes(7) + std::chrono::seconds(42);

struct PermissionsCase {
    const char *name;
    std::optional<std::uint16_t> mode;
    const char *text;
};

class PermissionsText : public testing::TestWithParam<PermissionsCase> {};

// Bits above the lower nine must leave no trace: 04755 reads the same as 0755, and 01000 alone
// gives nine dashes, which is not the single dash of an absent mode.
TEST_P(PermissionsText, ShowsTheNinePermissionBitsOnly)
{
    EXPECT_EQ(permissionsText(GetParam().mode), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Modes, PermissionsText,
                         testing::Values(PermissionsCase{"Plain", 0755, "rwxr-xr-x"},
                                         PermissionsCase{"SetUserId", 04755, "rwxr-xr-x"},
                                         PermissionsCase{"SetUserIdGroupRead", 04640, "rw-r-----"},
                                         PermissionsCase{"StickyAndNothingElse", 01000, "---------"},
                                         PermissionsCase{"OnlyOthersWrite", 0002, "-------w-"},
                                         PermissionsCase{"Absent", std::nullopt, "—"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SizeCase {
    const char *name;
    RemoteEntry entry;
    std::optional<MeasuredSize> measured;
    // What the cell shows; `spoken` is only the size part of the spoken text, since the test adds
    // the date part itself.
    std::string text;
    std::string spoken;
};

class SizeText : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeText, CellTextAndSpokenSizePart)
{
    const SizeCase &row = GetParam();
    EXPECT_EQ(sizeText(row.entry, row.measured), row.text);
    // The entries carry no modification date, so the given "DATE" must be dropped in favour of
    // "date unknown".
    EXPECT_EQ(spokenSizeAndDate(row.entry, row.measured, "DATE"), row.spoken + ", date unknown");
}

// A listed size counts for files only: the folder with 4096 and the link with 12 still show a
// dash. A folder's size comes from its measurement, and an incomplete one becomes a lower bound,
// "≥" in the cell and "at least" when spoken. 1500 bytes round to 2 KB.
INSTANTIATE_TEST_SUITE_P(
    Entries, SizeText,
    testing::Values(
        SizeCase{"FileWithSize", entry(Kind::file, 1500), {}, "2 KB", "2 KB"},
        SizeCase{"EmptyFileIsSpelledOut", entry(Kind::file, 0), {}, byteCountText(0), byteCountText(0)},
        SizeCase{"FileWithoutSize", entry(Kind::file), {}, "—", "size unknown"},
        SizeCase{"UnmeasuredFolder", entry(Kind::directory, 4096), {}, "—", "size unknown"},
        SizeCase{"MeasuredFolder", entry(Kind::directory), MeasuredSize{2'500'000, true}, "2.5 MB", "2.5 MB"},
        SizeCase{"PartlyMeasuredFolder", entry(Kind::directory), MeasuredSize{2'500'000, false}, "≥ 2.5 MB",
                 "at least 2.5 MB, not fully measured"},
        SizeCase{"LinkWithSize", entry(Kind::symlink, 12), {}, "—", "size unknown"},
        SizeCase{"Other", entry(Kind::other, 12), {}, "—", "size unknown"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MeasuredSize, OnlyFoldersTakeTheMeasuredBytesAndOnlyExactMeasurementsAreComplete)
{
    // Leaves the fields for unreadable folders, unknown sizes and finishing at their defaults,
    // which must count as a complete measurement.
    const DirectorySizes sizes{{"item", DirectorySize{.bytes = 42, .files = 2}}};
    EXPECT_EQ(measuredSize(entry(Kind::directory), sizes)->bytes, 42);
    EXPECT_TRUE(measuredSize(entry(Kind::directory), sizes)->complete);
    // The name is in the map, so it is the kind that rules this entry out; in the next check the
    // kind fits but the map has nothing under the name.
    EXPECT_FALSE(measuredSize(entry(Kind::file), sizes));
    EXPECT_FALSE(measuredSize(entry(Kind::directory), DirectorySizes{}));
    // Each value has one reason to be incomplete, so a condition dropped from the rule fails on
    // its own. The 42 bytes must still be reported, as a lower bound.
    for (const DirectorySize partial :
         {DirectorySize{.bytes = 42, .unreadable = 1}, DirectorySize{.bytes = 42, .unknownSizes = 1},
          DirectorySize{.bytes = 42, .finished = false}}) {
        const auto measured = measuredSize(entry(Kind::directory), {{"item", partial}});
        EXPECT_EQ(measured->bytes, 42);
        EXPECT_FALSE(measured->complete);
    }
}

TEST(DateText, FollowsTheLocalesOrderAndClockInTheGivenZone)
{
    // 13:07 UTC is 14:07 in Berlin in early March, before summer time, and 08:07 in New York. The
    // seconds are dropped, and U+202F is the narrow no-break space that stands before PM, so an
    // ordinary space would not match.
    EXPECT_EQ(DateText("en_US", "Europe/Berlin")(someDate), "Mar 5, 2024, 2:07\u202fPM");
    EXPECT_EQ(DateText("de_DE", "Europe/Berlin")(someDate), "5. März 2024, 14:07");
    EXPECT_EQ(DateText("en_GB", "America/New_York")(someDate), "5 Mar 2024, 08:07");
    EXPECT_EQ(DateText("en_US", "UTC")(std::nullopt), "—");
}

TEST(DateText, ExportedDatesHaveATwoDigitMonthAndTheWholeYear)
{
    // Only the month is padded: March becomes 03 while the day stays 5. The order and separators
    // remain the locale's.
    EXPECT_EQ(DateText("en_US", "Europe/Berlin", DateFields::exported)(someDate), "03/5/2024, 2:07\u202fPM");
    EXPECT_EQ(DateText("de_DE", "Europe/Berlin", DateFields::exported)(someDate), "5.03.2024, 14:07");
    EXPECT_EQ(DateText("en_GB", "America/New_York", DateFields::exported)(someDate), "5/03/2024, 08:07");
    EXPECT_EQ(DateText("ja_JP", "Asia/Tokyo", DateFields::exported)(someDate), "2024/03/5 22:07");
    EXPECT_EQ(DateText("ko_KR", "Asia/Seoul", DateFields::exported)(someDate), "2024. 03. 5. 오후 10:07");
    // The export's own function follows the user's locale and zone, whatever they are.
    const ListingExport::DateText exported = listingExportDateStyle();
    EXPECT_EQ(exported(someDate), DateText(DateFields::exported)(someDate));
    // Guards the comparison above: if both styles gave the same text, that check could not tell
    // which one the export uses.
    EXPECT_NE(exported(someDate), DateText()(someDate));
}

// The label is passed by pointer, and null leaves its part out altogether instead of leaving an
// empty one between commas.
TEST(SpokenLabel, NameRuleLabelKindSizeAndDate)
{
    const std::string label = "archive";
    RemoteEntry folder{"Photos", Kind::directory, std::nullopt, someDate, std::nullopt};
    EXPECT_EQ(spokenLabel(folder, &label, std::nullopt, "DATE"),
              "Photos, archive, folder, size unknown, DATE");
    // The 10 bytes belong to the link itself and must not be spoken as a size.
    RemoteEntry link{"latest", Kind::symlink, 10, std::nullopt, std::nullopt};
    EXPECT_EQ(spokenLabel(link, nullptr, std::nullopt, "—"),
              "latest, symbolic link, size unknown, date unknown");
    // Without a known target the label says just "symbolic link"; setting the target adds what it
    // leads to.
    link.linkTarget = Kind::directory;
    EXPECT_EQ(spokenLabel(link, nullptr, std::nullopt, "—"),
              "latest, symbolic link to a folder, size unknown, date unknown");
    link.linkTarget = Kind::file;
    EXPECT_EQ(spokenLabel(link, nullptr, std::nullopt, "—"),
              "latest, symbolic link to a file, size unknown, date unknown");
    RemoteEntry device{"tty", Kind::other, std::nullopt, someDate, std::nullopt};
    EXPECT_EQ(spokenLabel(device, nullptr, std::nullopt, "DATE"),
              "tty, unsupported item, size unknown, DATE");
}

struct TotalsCase {
    const char *name;
    ListingTotals totals;
    bool selected;
    std::string text;
};

// All four parameters have the same type, so a swapped pair compiles: the order is entries, bytes,
// entries of unknown size, files.
ListingTotals totals(std::int64_t count, std::int64_t bytes, std::int64_t unknown, std::int64_t files)
{
    ListingTotals made;
    made.count = count;
    made.bytes = bytes;
    made.unknownSizes = unknown;
    made.files = files;
    return made;
}

class TotalsText : public testing::TestWithParam<TotalsCase> {};

TEST_P(TotalsText, CountBytesAndUnknownSizes)
{
    EXPECT_EQ(totalsText(GetParam().totals, GetParam().selected), GetParam().text);
}

// The byte part depends on the files: three folders with no file show "3 items" alone, while a
// folder and an empty file show zero bytes. With 2 of 5 sizes missing, the 3000 known bytes become
// "at least 3 KB — 2 unknown"; with all 4 missing, no byte part is left. An empty listing still
// states zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Totals, TotalsText,
    testing::Values(TotalsCase{"Shown", totals(7, 1'500'000, 0, 7), false, "7 items, 1.5 MB"},
                    TotalsCase{"OneShown", totals(1, 1, 0, 1), false, "1 item, 1 byte"},
                    TotalsCase{"NothingButAnEmptyFile", totals(1, 0, 0, 1), false, "1 item, Zero bytes"},
                    TotalsCase{"Marked", totals(2, 2000, 0, 2), true, "2 selected, 2 KB"},
                    TotalsCase{"FoldersOnly", totals(3, 0, 0, 0), false, "3 items"},
                    TotalsCase{"OneFolderMarked", totals(1, 0, 0, 0), true, "1 selected"},
                    TotalsCase{"AFolderAndAnEmptyFileMarked", totals(2, 0, 0, 1), true,
                               "2 selected, " + byteCountText(0)},
                    TotalsCase{"NothingShown", totals(0, 0, 0, 0), false, "0 items, " + byteCountText(0)},
                    TotalsCase{"AllSizesMissing", totals(4, 0, 4, 4), false, "4 items"},
                    TotalsCase{"SomeSizesMissing", totals(5, 3000, 2, 5), false,
                               "5 items, at least 3 KB — 2 unknown"},
                    TotalsCase{"MarksOutsideTheShownEntries", totals(0, 0, 0, 0), true,
                               "0 selected, " + byteCountText(0)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
