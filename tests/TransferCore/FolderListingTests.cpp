/*
 * Checks how a remote folder's names are judged and when a listing counts as incomplete. The first
 * table passes single names to judgeListedName and expects one of four verdicts. The second fills
 * the counters of a FolderListing by hand, without judging names, and expects strict to throw a
 * TransferError whose message is put together from the counters above zero.
 */
#include "TransferCore/FolderListing.h"

#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::string_literals;

struct NameCase {
    const char *name;
    // A std::string, not a C string, so that the row with a zero inside keeps all three of its
    // bytes.
    std::string text;
    ListedName verdict;
};

class ListedNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ListedNameTest, IsListedOnlyAsOnePathComponent)
{
    EXPECT_EQ(judgeListedName(GetParam().text), GetParam().verdict);
}

// Only a slash separates components here, so backslashes are part of a plain name. "." and ".."
// are skipped, while "..." is an ordinary entry.
INSTANTIATE_TEST_SUITE_P(
    Names, ListedNameTest,
    testing::Values(NameCase{"plain", "report.txt", ListedName::entry},
                    NameCase{"spacesAndControlCharacters", " a\tb\x01 ", ListedName::entry},
                    NameCase{"backslashes", "..\\..\\boot.ini", ListedName::entry},
                    NameCase{"threeDots", "...", ListedName::entry},
                    NameCase{"dot", ".", ListedName::skipped}, NameCase{"dotDot", "..", ListedName::skipped},
                    NameCase{"empty", "", ListedName::notOneName},
                    NameCase{"parentThenName", "../x", ListedName::notOneName},
                    NameCase{"twoComponents", "a/b", ListedName::notOneName},
                    NameCase{"rootAlone", "/", ListedName::notOneName},
                    NameCase{"nul", "a\0b"s, ListedName::notOneName},
                    NameCase{"notUtf8", "na\xFFme", ListedName::notText}),
    [](const auto &info) { return std::string(info.param.name); });

struct StrictCase {
    const char *name;
    // Given in this order in the rows: {1, 1, 0} is one name that isn't text and one with line
    // breaks.
    std::int64_t notText, withLineBreaks, notOneName;
    std::string message;
};

class StrictListingTest : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictListingTest, RefusesAnIncompleteListingNamingWhatWasFound)
{
    FolderListing listing;
    // A good entry doesn't save the listing, and it isn't counted in the message.
    listing.entries.push_back(RemoteEntry{"kept", RemoteEntry::Kind::file, 1, std::nullopt, std::nullopt});
    listing.notText = GetParam().notText;
    listing.withLineBreaks = GetParam().withLineBreaks;
    listing.notOneName = GetParam().notOneName;
    // strict is called on an rvalue, so the listing is given up here and not read afterwards.
    const auto error = test::caught<TransferError>([&] { std::move(listing).strict("/srv/in"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), TransferErrorCategory::unsupportedOperation);
    EXPECT_EQ(error->message(), GetParam().message);
}

// The number in the message is the sum of the counters, so 1 + 1 + 1 gives "3 entries". Reasons
// with a zero counter are left out; two are joined by "or", three by a comma and "or".
INSTANTIATE_TEST_SUITE_P(
    Reasons, StrictListingTest,
    testing::Values(
        StrictCase{
            "notText", 2, 0, 0,
            "2 entries in /srv/in have names that are not valid UTF-8, so the listing would be incomplete"},
        StrictCase{"notOneName", 0, 0, 3,
                   "3 entries in /srv/in have names that are not one path component, so the listing would be "
                   "incomplete"},
        StrictCase{
            "notTextAndLineBreaks", 1, 1, 0,
            "2 entries in /srv/in have names that are not valid UTF-8 or hold line breaks, so the listing "
            "would be incomplete"},
        StrictCase{
            "allThree", 1, 1, 1,
            "3 entries in /srv/in have names that are not valid UTF-8, hold line breaks or are not one "
            "path component, so the listing would be incomplete"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
