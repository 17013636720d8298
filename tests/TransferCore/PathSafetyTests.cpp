/*
 * Checks the rules for names that arrive from elsewhere and the Unicode helpers beneath them. A
 * name is first judged on its own, then joined to a parent path only if it passed, and lists of
 * names are searched for entries that fall together once case and composition are ignored. The
 * later tests cover the order used for file lists, its sort keys, and the texts that show a
 * refused or odd name to a reader. Most are tables whose first field names the row.
 */
#include "TransferCore/PathSafety.h"
#include "TransferCore/UnicodeText.h"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::string_literals;

struct CheckNameCase {
    // Labels the row in the test's name, while the text below is what gets checked. The label must
    // be unique and made of letters, digits and underscores.
    std::string name;
    std::string text;
    // No value means that the name is accepted.
    std::optional<UnsafeName> expected;
};

class CheckNameTest : public testing::TestWithParam<CheckNameCase> {};

TEST_P(CheckNameTest, GivesTheFirstReasonThatApplies)
{
    EXPECT_EQ(PathSafety::checkName(GetParam().text), GetParam().expected);
}

// The order of the checks decides the answer. "../etc" is a separator case because only a whole
// name of "." or ".." is traversal, and a tab followed by "/" is one too, although the tab comes
// first. Among control characters the first in the text is reported. Invisible format characters
// count as well, so an emoji joined by U+200D is refused. The "s" suffix on the nul row keeps the
// text at three characters; a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Names, CheckNameTest,
    testing::Values(
        CheckNameCase{"plain", "report.pdf", std::nullopt}, CheckNameCase{"empty", "", UnsafeName::empty()},
        CheckNameCase{"dot", ".", UnsafeName::traversal()},
        CheckNameCase{"dotDot", "..", UnsafeName::traversal()},
        CheckNameCase{"threeDots", "...", std::nullopt}, CheckNameCase{"hidden", ".bashrc", std::nullopt},
        CheckNameCase{"space", "a b", std::nullopt}, CheckNameCase{"slash", "a/b", UnsafeName::separator()},
        CheckNameCase{"absolute", "/etc", UnsafeName::separator()},
        CheckNameCase{"dotDotSlash", "../etc", UnsafeName::separator()},
        CheckNameCase{"backslash", "a\\b", UnsafeName::separator()},
        CheckNameCase{"separatorBeforeControl", "\t/", UnsafeName::separator()},
        CheckNameCase{"tab", "a\tb", UnsafeName::controlCharacter(U'\t')},
        CheckNameCase{"tabBeforeLineFeed", "a\tb\nc", UnsafeName::controlCharacter(U'\t')},
        CheckNameCase{"lineFeedBeforeTab", "a\nb\tc", UnsafeName::controlCharacter(U'\n')},
        CheckNameCase{"nul", "a\0b"s, UnsafeName::controlCharacter(U'\0')},
        CheckNameCase{"delete", "a\x7F", UnsafeName::controlCharacter(U'\x7F')},
        CheckNameCase{"c1NextLine", "a\u0085", UnsafeName::controlCharacter(U'\u0085')},
        CheckNameCase{"softHyphen", "co\u00ADop", UnsafeName::controlCharacter(U'\u00AD')},
        CheckNameCase{"zeroWidthSpace", "a\u200Bb", UnsafeName::controlCharacter(U'\u200B')},
        CheckNameCase{"zeroWidthJoinerInEmoji", "\U0001F469\u200D\U0001F4BB",
                      UnsafeName::controlCharacter(U'\u200D')},
        CheckNameCase{"rightToLeftOverride", "txt.\u202Eexe", UnsafeName::controlCharacter(U'\u202E')},
        CheckNameCase{"byteOrderMarkAtEnd", "name\uFEFF", UnsafeName::controlCharacter(U'\uFEFF')},
        CheckNameCase{"accentedLetters", "Caf\u00E9 \u00FCber", std::nullopt}),
    [](const auto &info) { return info.param.name; });

struct ChildPathCase {
    std::string name;
    std::string parent;
    std::string child;
    // No value when the child's name is refused, so a caller never gets a path for it.
    std::optional<std::string> expected;
};

class ChildPathTest : public testing::TestWithParam<ChildPathCase> {};

TEST_P(ChildPathTest, JoinsOnlySafeNames)
{
    EXPECT_EQ(PathSafety::childPath(GetParam().parent, GetParam().child), GetParam().expected);
}

// Exactly one slash ends up between parent and child, whether or not the parent brings its own:
// "/a/" and "/a" both give "/a/b", and the root gives "/b" and not "//b".
INSTANTIATE_TEST_SUITE_P(Paths, ChildPathTest,
                         testing::Values(ChildPathCase{"parentWithSlash", "/a/", "b", "/a/b"},
                                         ChildPathCase{"parentWithoutSlash", "/a", "b", "/a/b"},
                                         ChildPathCase{"root", "/", "b", "/b"},
                                         ChildPathCase{"traversal", "/a", "..", std::nullopt},
                                         ChildPathCase{"nested", "/a", "b/c", std::nullopt},
                                         ChildPathCase{"empty", "/a", "", std::nullopt}),
                         [](const auto &info) { return info.param.name; });

using Groups = std::vector<std::vector<std::string>>;

struct CollisionCase {
    std::string name;
    std::vector<std::string> names;
    // Holds groups of two or more names. Both the groups and the names within them are compared in
    // order.
    Groups expected;
};

class CaseCollisionsTest : public testing::TestWithParam<CollisionCase> {};

TEST_P(CaseCollisionsTest, GroupsNamesByFoldedKey)
{
    EXPECT_EQ(PathSafety::caseCollisions(GetParam().names), GetParam().expected);
}

// The groups keep the names as they were spelled and in input order. "README" stays alone because
// it has no dot, while two identical "x" entries do collide. "Cafe" is left out since the accent
// counts, and the capital, final and ordinary sigma all fold to one letter.
INSTANTIATE_TEST_SUITE_P(Names, CaseCollisionsTest,
                         testing::Values(CollisionCase{"caseAndDuplicates",
                                                       {"Read.me", "README", "read.me", "x", "x"},
                                                       {{"Read.me", "read.me"}, {"x", "x"}}},
                                         CollisionCase{"composedAndDecomposed",
                                                       {"Caf\u00E9", "cafe\u0301", "Cafe"},
                                                       {{"Caf\u00E9", "cafe\u0301"}}},
                                         CollisionCase{"greekFinalSigma",
                                                       {"\u039F\u03A3", "\u03BF\u03C2", "\u03BF\u03C3"},
                                                       {{"\u039F\u03A3", "\u03BF\u03C2", "\u03BF\u03C3"}}},
                                         CollisionCase{"noNames", {}, {}},
                                         CollisionCase{"allDiffer", {"a", "b", "c"}, {}}),
                         [](const auto &info) { return info.param.name; });

TEST(PathSafetyTest, FoldedKeyComposesThenFolds)
{
    // The capital E and the combining accent first become U+00C9, which folding then turns into
    // U+00E9.
    EXPECT_EQ(PathSafety::foldedKey("CAFE\u0301"), "caf\u00E9");
}

// The two texts must differ in the order: a pair that compares equal fails both checks of the
// test.
struct OrderCase {
    std::string name;
    std::string lower;
    std::string higher;
};

class LocalizedStandardCompareTest : public testing::TestWithParam<OrderCase> {};

TEST_P(LocalizedStandardCompareTest, OrdersLikeAFileList)
{
    // Both directions are checked, since a comparison that always answered "less" would pass the
    // first alone.
    EXPECT_TRUE(localizedStandardCompare(GetParam().lower, GetParam().higher) < 0);
    EXPECT_TRUE(localizedStandardCompare(GetParam().higher, GetParam().lower) > 0);
}

// Digit runs compare by value, so 9 comes before 10 although "1" is the smaller character. Case
// matters only after the letters: "File" precedes "files" because it is shorter, not because of
// its capital. The last pair looks the same on screen and still gets a fixed order.
INSTANTIATE_TEST_SUITE_P(Texts, LocalizedStandardCompareTest,
                         testing::Values(OrderCase{"numbersByValue", "file 9", "file 10"},
                                         OrderCase{"lettersBeforeCase", "apple", "Banana"},
                                         OrderCase{"caseWeighsLessThanLetters", "File", "files"},
                                         OrderCase{"accentAfterLetter", "resume", "r\u00E9sum\u00E9"},
                                         OrderCase{"composedFormsStillOrdered", "cafe\u0301", "caf\u00E9"}),
                         [](const auto &info) { return info.param.name; });

TEST(UnicodeTextTest, OnlyIdenticalTextsCompareEqual)
{
    EXPECT_TRUE(localizedStandardCompare("Report 2.pdf", "Report 2.pdf") == 0);
    // A difference in case alone must not give zero, or the order of such names in a list would be
    // left open.
    EXPECT_TRUE(localizedStandardCompare("file", "File") != 0);
}

TEST(UnicodeTextTest, SortKeysOrderEveryPairAsTheComparisonDoes)
{
    // Names that collate alike only by the tie-break (two Unicode forms, case), digit runs of different
    // lengths, a prefix, the empty name, invalid UTF-8 and a name with a zero digit run.
    const std::vector<std::string> names{"",
                                         "a",
                                         "A",
                                         "a2",
                                         "a10",
                                         "a010",
                                         "a 10",
                                         "file 9",
                                         "file 10",
                                         "File10",
                                         "cafe\u0301",
                                         "caf\u00E9",
                                         "resume",
                                         "r\u00E9sum\u00E9",
                                         "\u00C9clair",
                                         "b",
                                         "C",
                                         ".profile",
                                         "x\xE9y",
                                         "x\uFFFDy",
                                         "0",
                                         "00",
                                         "\U0001F600",
                                         "Zz",
                                         "zz"};
    for (const std::string &lhs : names) {
        // Takes all ordered pairs, a name with itself included, so equality and both directions
        // are covered: 25 names give 625 comparisons.
        for (const std::string &rhs : names) {
            // Only the sign of compare() has a meaning. Comparing it with 0 turns it into the same
            // ordering type that the direct comparison returns.
            const std::strong_ordering byKeys =
                localizedStandardSortKey(lhs).compare(localizedStandardSortKey(rhs)) <=> 0;
            EXPECT_EQ(byKeys, localizedStandardCompare(lhs, rhs)) << '"' << lhs << "\" and \"" << rhs << '"';
        }
    }
}

TEST(UnicodeTextTest, Utf8Validity)
{
    EXPECT_TRUE(isValidUtf8("Caf\u00E9 \U0001F469"));
    EXPECT_FALSE(isValidUtf8("caf\xE9"));      // Latin-1
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));     // overlong "/"
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // surrogate
    // A letter and its combining accent become the single code point U+00E9.
    EXPECT_EQ(toNFC("e\u0301"), "\u00E9");
    EXPECT_EQ(caseFold("MASSE"), "masse");
}

// Built straight from a reason, without checking a name first, so the wording can be tested for
// characters that checkName would report otherwise, such as the backslash.
struct UnsafeNameTextCase {
    std::string name;
    UnsafeName unsafe;
    std::string text;
};

class UnsafeNameTextTest : public testing::TestWithParam<UnsafeNameTextCase> {};

TEST_P(UnsafeNameTextTest, NamesTheKindAndQuotesTheCharacter)
{
    EXPECT_EQ(toString(GetParam().unsafe), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, UnsafeNameTextTest,
    testing::Values(
        UnsafeNameTextCase{"traversal", UnsafeName::traversal(), R"(the name "." or "..")"},
        UnsafeNameTextCase{"empty", UnsafeName::empty(), "an empty name"},
        UnsafeNameTextCase{"separator", UnsafeName::separator(), "a slash or backslash"},
        UnsafeNameTextCase{"tab", UnsafeName::controlCharacter(U'\t'), R"(the control character "\t")"},
        UnsafeNameTextCase{"lineFeed", UnsafeName::controlCharacter(U'\n'), R"(the control character "\n")"},
        UnsafeNameTextCase{"carriageReturn", UnsafeName::controlCharacter(U'\r'),
                           R"(the control character "\r")"},
        UnsafeNameTextCase{"nul", UnsafeName::controlCharacter(U'\0'), R"(the control character "\u{0}")"},
        UnsafeNameTextCase{"rightToLeftOverride", UnsafeName::controlCharacter(U'\u202E'),
                           R"(the control character "\u{202E}")"},
        UnsafeNameTextCase{"byteOrderMark", UnsafeName::controlCharacter(U'\uFEFF'),
                           R"(the control character "\u{FEFF}")"},
        UnsafeNameTextCase{"quote", UnsafeName::controlCharacter(U'"'), R"(the control character "\"")"},
        UnsafeNameTextCase{"backslash", UnsafeName::controlCharacter(U'\\'),
                           R"(the control character "\\")"}),
    [](const auto &info) { return info.param.name; });

struct QuotedNameCase {
    std::string name;
    std::string text;
    // Includes the surrounding quotes, so an empty text gives a pair of quotes and not nothing.
    std::string quoted;
};

class QuotedNameTest : public testing::TestWithParam<QuotedNameCase> {};

TEST_P(QuotedNameTest, EscapesOnlyQuotesBackslashesAndControls)
{
    EXPECT_EQ(quotedName(GetParam().text), GetParam().quoted);
}

// Readable non-ASCII letters pass through unchanged, and the stray byte 0xE9 becomes U+FFFD, so
// the result is valid UTF-8 even when the input is not. The rows that expect U+00E9, U+65E5 or
// U+FFFD itself use ordinary literals, because a raw literal would keep the escape as text.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedNameTest,
    testing::Values(QuotedNameCase{"plain", "docs/a b.txt", R"("docs/a b.txt")"},
                    QuotedNameCase{"nonAscii", "Caf\u00E9/\u65E5.txt", "\"Caf\u00E9/\u65E5.txt\""},
                    QuotedNameCase{"quoteAndBackslash", R"(say "hi"\x)", R"("say \"hi\"\\x")"},
                    QuotedNameCase{"tabAndLineFeed", "a\tb\n", R"("a\tb\n")"},
                    QuotedNameCase{"override", "x\u202Etxt.exe", R"("x\u{202E}txt.exe")"},
                    QuotedNameCase{"illFormed", "caf\xE9", "\"caf\uFFFD\""},
                    QuotedNameCase{"empty", "", R"("")"}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
