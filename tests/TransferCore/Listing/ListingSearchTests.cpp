/*
 * Checks how typed text finds names in a listing, first for a single name and then for moves
 * through a list. Two tables drive parameterized tests of matches and nextMatch, and a plain test
 * covers firstMatch, which differs in that it may stay where the cursor is. In all three, empty
 * text finds nothing.
 */
#include "TransferCore/Listing/ListingSearch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using ListingSearch::Scope;

// One name and search text with the expected answer for both scopes. The label becomes the test's
// name suffix, so it must be unique in its table and hold only letters, digits or underscores.
struct MatchCase {
    const char *label;
    std::string name;
    std::string text;
    bool prefix;   // matches in the prefix scope
    bool anywhere; // matches in the anywhere scope
};

class ListingSearchMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(ListingSearchMatchTest, MatchesInEachScope)
{
    EXPECT_EQ(ListingSearch::matches(GetParam().name, GetParam().text, Scope::prefix), GetParam().prefix);
    EXPECT_EQ(ListingSearch::matches(GetParam().name, GetParam().text, Scope::anywhere), GetParam().anywhere);
}

// Case and accents are folded on both sides before comparing, and a fold may change the length:
// the sharp s counts as "ss", so "strasse" matches. A lone combining accent folds to nothing and
// is treated like empty text. Paths are compared as one string, so the prefix scope sees only the
// start of the first folder.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListingSearchMatchTest,
    testing::Values(MatchCase{"start", "avocado", "av", true, true},
                    MatchCase{"middle", "avocado", "cad", false, true},
                    MatchCase{"nowhere", "avocado", "x", false, false},
                    MatchCase{"emptyText", "avocado", "", false, false},
                    MatchCase{"caseIgnored", "README.md", "read", true, true},
                    MatchCase{"accentIgnoredComposed", "\u00c9clair", "e", true, true},
                    MatchCase{"accentIgnoredDecomposed", "E\u0301clair", "ecl", true, true},
                    MatchCase{"accentedTextFindsPlainName", "resume.pdf", "r\u00e9sum\u00e9", true, true},
                    MatchCase{"accentInsideAName", "Caf\u00e9 Noir", "e n", false, true},
                    MatchCase{"sharpSForDoubleS", "Stra\u00dfe", "strasse", true, true},
                    MatchCase{"longerThanTheName", "ab", "abc", false, false},
                    MatchCase{"flatPathPrefixIsItsFirstFolder", "photos/2024/beach.jpg", "pho", true, true},
                    MatchCase{"flatPathInnerFolder", "photos/2024/beach.jpg", "2024", false, true},
                    MatchCase{"onlyIgnorableText", "abc", "\u0301", false, false}),
    [](const auto &info) { return std::string(info.param.label); });

// The top name doesn't start with "a", so a wrapping prefix search has to step over it: down from
// "avocado" passes "b" and lands on "apple".
const std::vector<std::string> fruit{"b", "apple", "avocado"};

// A direction of +1 moves down the list and -1 moves up. An empty current means there is no
// cursor, and an empty expected means nothing matches.
struct StepCase {
    const char *label;
    std::string text;
    std::optional<std::string> current;
    int direction;
    Scope scope;
    std::optional<std::string> expected;
};

class ListingSearchStepTest : public testing::TestWithParam<StepCase> {};

TEST_P(ListingSearchStepTest, VisitsTheNamesWithWrapAround)
{
    EXPECT_EQ(ListingSearch::nextMatch(GetParam().text, fruit, GetParam().current, GetParam().direction,
                                       GetParam().scope),
              GetParam().expected);
}

// The walk goes full circle and tries the current name last, which is why "av" from "avocado"
// finds "avocado" again. A cursor that isn't in the list is treated as no cursor, so going up
// starts from the bottom.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListingSearchStepTest,
    testing::Values(
        StepCase{"downToTheNextMatch", "a", "apple", +1, Scope::prefix, "avocado"},
        StepCase{"downWrapsToTheTop", "a", "avocado", +1, Scope::prefix, "apple"},
        StepCase{"upWrapsToTheBottom", "a", "apple", -1, Scope::prefix, "avocado"},
        StepCase{"upToThePreviousMatch", "a", "avocado", -1, Scope::prefix, "apple"},
        StepCase{"theOnlyMatchIsFoundAgain", "av", "avocado", +1, Scope::prefix, "avocado"},
        StepCase{"downWithoutACursorStartsAtTheTop", "a", std::nullopt, +1, Scope::prefix, "apple"},
        StepCase{"upWithoutACursorStartsAtTheBottom", "a", std::nullopt, -1, Scope::prefix, "avocado"},
        StepCase{"aCursorNotShownCountsAsNone", "a", "gone", -1, Scope::prefix, "avocado"},
        StepCase{"anywhereFindsInnerLetters", "o", "b", +1, Scope::anywhere, "avocado"},
        StepCase{"prefixSkipsInnerLetters", "o", "b", +1, Scope::prefix, std::nullopt},
        StepCase{"emptyText", "", "b", +1, Scope::anywhere, std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ListingSearchFirstMatchTest, StaysOnAMatchingCursorElseSearchesOnFromIt)
{
    EXPECT_EQ(ListingSearch::firstMatch("a", fruit, "b", Scope::prefix), "apple");
    EXPECT_EQ(ListingSearch::firstMatch("av", fruit, "apple", Scope::prefix), "avocado");
    // The cursor already matches and stays put; nextMatch with +1 from here would wrap round to
    // "apple".
    EXPECT_EQ(ListingSearch::firstMatch("a", fruit, "avocado", Scope::prefix), "avocado");
    EXPECT_EQ(ListingSearch::firstMatch("p", fruit, std::nullopt, Scope::anywhere), "apple");
    EXPECT_EQ(ListingSearch::firstMatch("cad", fruit, "b", Scope::prefix), std::nullopt);
    EXPECT_EQ(ListingSearch::firstMatch("a", {}, "b", Scope::prefix), std::nullopt);
    // Empty text gives no match even with the cursor on a listed name.
    EXPECT_EQ(ListingSearch::firstMatch("", fruit, "apple", Scope::prefix), std::nullopt);
}

// Stored names are parsed with exact case, unlike the text of a search.
TEST(ListingSearchScopeTest, StoredNames)
{
    EXPECT_EQ(toString(Scope::anywhere), "anywhere");
    EXPECT_EQ(parseEnum<Scope>("prefix"), Scope::prefix);
    EXPECT_EQ(parseEnum<Scope>("Prefix"), std::nullopt);
}

} // namespace
} // namespace corvane
