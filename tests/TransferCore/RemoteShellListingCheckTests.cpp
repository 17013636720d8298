/*
 * Checks how two listings of one folder, a plain one and one made with ls -q, are combined so that
 * a file name containing a line feed cannot pass as extra entries. The masked listing shows where
 * a line really ends, and the plain one supplies the true bytes of the names. An entry whose name
 * contains a line break is dropped and counted. If the two listings do not fit together, the
 * result is empty and nothing from them is used.
 */
#include "TransferCore/Sessions/RemoteShell.h"
#include "TransferCore/Sessions/RemoteShellListingCheck.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Listings as GNU ls prints them in the C locale, plainly and with -q.
const std::string forgedPlain = "total 0\n"
                                "-rw-r--r-- 1 u g 0 Dec 13 13:52 -dash\n"
                                "-rw-r--r-- 1 u g 0 Dec 13 13:52 nl\n"
                                "-rw-r--r-- 1 a b 5 Mar  3 09:15 forged\n"
                                "-rw-r--r-- 1 u g 0 Dec 13 13:52 tab\tx\n"
                                "-rw-r--r-- 1 u g 0 Dec 13 13:52 \xC3\xBCn\xC3\xAF\n";
const std::string forgedMasked = "total 0\n"
                                 "-rw-r--r-- 1 u g 0 Dec 13 13:52 -dash\n"
                                 "-rw-r--r-- 1 u g 0 Dec 13 13:52 nl?-rw-r--r-- 1 a b 5 Mar  3 09:15 forged\n"
                                 "-rw-r--r-- 1 u g 0 Dec 13 13:52 tab?x\n"
                                 "-rw-r--r-- 1 u g 0 Dec 13 13:52 ??n??\n";

// Puts the accepted lines through the real listing parser, so the tests judge the names a user of
// the listing would get. The lines are stored without their line feeds, which have to be added
// back.
std::vector<std::string> namesOf(const RemoteShell::CheckedListing &checked)
{
    std::string joined;
    for (const auto &line : checked.lines)
        joined += line + "\n";
    std::vector<std::string> names;
    for (const auto &entry : RemoteShell::parseListing(joined).entries)
        names.push_back(entry.name);
    return names;
}

TEST(ListingCheckTest, NameWithALineFeedForgesNoEntryAndIsCounted)
{
    const auto checked = RemoteShell::checkListing(forgedPlain, forgedMasked);
    ASSERT_TRUE(checked);
    // Neither "nl" nor "forged" may appear, since both are halves of one name. The tab and the
    // non-ASCII bytes come back as they are, not as question marks.
    EXPECT_EQ(namesOf(*checked), (std::vector<std::string>{"-dash", "tab\tx", "\xC3\xBCn\xC3\xAF"}));
    EXPECT_EQ(checked->namesWithLineBreaks, 1);
}

TEST(ListingCheckTest, NameEndingInALineFeedIsNotShownCut)
{
    // The real name is "x" plus a line feed. Shown as "x" it would name a different file, and an
    // action on it could hit the wrong one.
    const auto checked = RemoteShell::checkListing("total 0\n-rw-r--r-- 1 u g 0 Dec 13 13:52 x\n\n",
                                                   "total 0\n-rw-r--r-- 1 u g 0 Dec 13 13:52 x?\n");
    ASSERT_TRUE(checked);
    EXPECT_TRUE(namesOf(*checked).empty());
    EXPECT_EQ(checked->namesWithLineBreaks, 1);
}

TEST(ListingCheckTest, LineFeedInALinkTargetKeepsTheLink)
{
    const auto checked = RemoteShell::checkListing("lrwxrwxrwx 1 u g 3 Dec 13 13:52 ln -> a\nb\n",
                                                   "lrwxrwxrwx 1 u g 3 Dec 13 13:52 ln -> a?b\n");
    ASSERT_TRUE(checked);
    // The break is in the target, after the arrow. The link's own name is whole, so the entry
    // stays and is not counted.
    EXPECT_EQ(namesOf(*checked), std::vector<std::string>{"ln"});
    EXPECT_EQ(checked->namesWithLineBreaks, 0);
}

TEST(ListingCheckTest, SizesAndTotalMayChangeBetweenTheTwoListings)
{
    // The two listings are made one after the other, so a file may grow in between. Total, size
    // and time all differ here, and the matching name is enough.
    const auto checked = RemoteShell::checkListing("total 8\n-rw-r--r-- 1 u g 100 Dec 13 13:52 growing\n",
                                                   "total 12\n-rw-r--r-- 1 u g 2000 Dec 13 13:53 growing\n");
    ASSERT_TRUE(checked);
    EXPECT_EQ(namesOf(*checked), std::vector<std::string>{"growing"});
}

TEST(ListingCheckTest, NameOfManyLineFeedsCostsNoMoreThanItsLength)
{
    // A server could answer with a name of nothing but line feeds; joining them must stay linear.
    const std::size_t breaks = 400'000;
    const std::string prefix = "-rw-r--r-- 1 u g 0 Dec 13 13:52 x";
    const auto checked = RemoteShell::checkListing(prefix + std::string(breaks, '\n') + "\n",
                                                   prefix + std::string(breaks, '?') + "\n");
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->lines.empty());
    EXPECT_EQ(checked->namesWithLineBreaks, 1);
}

struct MismatchCase {
    std::string name;
    std::string plain;
    std::string masked;
};

class ListingMismatchTest : public testing::TestWithParam<MismatchCase> {};

TEST_P(ListingMismatchTest, IsRefused)
{
    EXPECT_FALSE(RemoteShell::checkListing(GetParam().plain, GetParam().masked));
}

const std::string lineA = "-rw-r--r-- 1 u g 0 Dec 13 13:52 a\n";
const std::string lineB = "-rw-r--r-- 1 u g 0 Dec 13 13:52 b\n";

// In the first row both listings have six lines, so comparing the counts would not reveal the
// mismatch, and the lines themselves must fit. A "?" may only stand for a byte that ls would mask:
// in place of the printable "a" it means another file. Lines that are not entries have to agree as
// well.
INSTANTIATE_TEST_SUITE_P(
    Listings, ListingMismatchTest,
    testing::Values(
        // The forged listing while an entry appeared between the two runs: the line counts agree again.
        MismatchCase{"forgeryHiddenByAnEntryThatAppeared", forgedPlain,
                     forgedMasked + "-rw-r--r-- 1 u g 0 Dec 13 13:52 zz\n"},
        MismatchCase{"entryGoneInTheMaskedListing", lineA + lineB, lineA},
        MismatchCase{"entryAddedInTheMaskedListing", lineA, lineA + lineB},
        MismatchCase{"otherName", lineA, lineB},
        MismatchCase{"questionMarkForAPrintableByte", lineA, "-rw-r--r-- 1 u g 0 Dec 13 13:52 ?\n"},
        MismatchCase{"unreadableLinesDiffer", "odd line\n", "odd lime\n"}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
