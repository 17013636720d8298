/*
 * Checks how a mask typed as text picks names from a listing. One table-driven test runs a row's
 * mask against names that must match and names that must not; two plain tests then cover the
 * cutting of a mask into patterns and the filtering of a whole list. The rows rely on the cutting
 * rules, because a name is selected as soon as one of the mask's patterns fits it.
 */
#include "TransferCore/Listing/SelectionMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Names = std::vector<std::string>;

struct MaskCase {
    // Becomes part of the test's name, so it must be unique and hold nothing but letters, digits
    // and underscores.
    const char *label;
    std::string mask;
    // Either list may be empty, and its loop then checks nothing: the empty mask has no names to
    // select.
    Names selects;
    Names leaves;
};

class SelectionMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(SelectionMaskTest, SelectsTheNamesItShould)
{
    for (const std::string &name : GetParam().selects)
        EXPECT_TRUE(SelectionMask::matches(name, GetParam().mask)) << name;
    for (const std::string &name : GetParam().leaves)
        EXPECT_FALSE(SelectionMask::matches(name, GetParam().mask)) << name;
}

// A pattern without wildcards may match anywhere, but one with a wildcard must cover the whole
// name: "txt" takes old.txt.bak, "*.TXT" refuses notes.txt.bak. The 4000 letters of the last row
// contain no "b", so a matcher that retried every split between the stars would practically never
// finish.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelectionMaskTest,
    testing::Values(
        MaskCase{"starDotStarIsEveryName", "*.*", {"notes.txt", "Makefile", ".zshrc"}, {}},
        MaskCase{"plainTextMatchesAnywhere", "txt", {"notes.txt", "TXT-ideas", "old.txt.bak"}, {"notes.md"}},
        MaskCase{"wildcardsMatchTheWholeName", "*.TXT", {"notes.txt", "A.Txt"}, {"notes.txt.bak"}},
        MaskCase{"questionMarkIsOneCharacter", "?.c", {"a.c", "\u00e9.c", "e\u0301.c"}, {"ab.c", ".c"}},
        MaskCase{"spaceSeparates", "*.jpg *.png", {"photo.jpg", "photo.png"}, {"photo.gif"}},
        MaskCase{"semicolonSeparates", "*.jpg;*.png", {"photo.jpg", "photo.png"}, {"photo.gif"}},
        MaskCase{"commaStaysInThePattern", "*.jpg, *.png", {"photo.png", "photo.jpg,"}, {"photo.jpg"}},
        MaskCase{"emptyMaskSelectsNothing", "", {}, {"a", ""}},
        MaskCase{"separatorsOnlySelectNothing", " ;\t ", {}, {"a", " "}},
        MaskCase{"starMatchesTheEmptyRun", "a*b*c", {"abc", "aXbYc", "abbbc"}, {"ab", "acb"}},
        MaskCase{"backslashIsOrdinary", "a\\*", {"a\\", "a\\b"}, {"a*", "ab"}},
        MaskCase{"accentsCount", "cafe", {"Cafe Noir"}, {"caf\u00e9"}},
        MaskCase{"composedMaskFindsDecomposedName", "CAF\u00c9*", {"cafe\u0301.txt"}, {"cafe.txt"}},
        MaskCase{"fullCaseFolding", "stra\u00dfe*", {"STRASSE.md", "Stra\u00dfe.md"}, {"strase.md"}},
        MaskCase{"lineBreakIsPartOfThePattern", "a\nb", {"xa\nby"}, {"a", "b"}},
        MaskCase{"manyStarsDoNotExplode",
                 "*a*a*a*a*a*a*a*a*a*a*a*a*b",
                 {std::string(60, 'a') + "b"},
                 {std::string(4000, 'a')}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SelectionMaskPatternsTest, CutAtSpacesTabsAndSemicolonsOnly)
{
    // The outer spaces and the double semicolon leave empty pieces, which are dropped. The comma
    // and the line feed stay inside their patterns.
    EXPECT_EQ(SelectionMask::patterns(" *.jpg,\t*.png;;x\ny "), (Names{"*.jpg,", "*.png", "x\ny"}));
    EXPECT_EQ(SelectionMask::patterns(""), Names{});
    EXPECT_EQ(SelectionMask::patterns("; \t"), Names{});
}

TEST(SelectionMaskMatchingNamesTest, GivesEachMatchingNameOnce)
{
    const Names names{"a.txt", "b.md", "a.txt", "caf\u00e9.txt", "cafe\u0301.txt", "c.TXT"};
    const NameSet matching = SelectionMask::matchingNames("*.txt", names);
    // Five of the six names match, but the repeated a.txt and the two spellings of the accented
    // name collapse, which leaves three in the set's order.
    EXPECT_EQ(Names(matching.begin(), matching.end()), (Names{"a.txt", "c.TXT", "caf\u00e9.txt"}));
    EXPECT_TRUE(SelectionMask::matchingNames("", names).empty());
}

} // namespace
} // namespace corvane
