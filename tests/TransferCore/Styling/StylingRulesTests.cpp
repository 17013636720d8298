/*
 * Checks how a file name is matched to a styling rule and how a rule list is written to and read
 * from JSON. The lookup table runs each name through label and firstRule, which must agree on the
 * first rule whose mask fits. The JSON tests send lists through encode and decode, and the refusal
 * table demands a DecodingError for a document with any of the listed faults. Reading is lenient
 * about unknown keys, letter case in identifiers and unknown colour names, but strict about
 * missing or mistyped fields.
 */
#include "TransferCore/Styling/StylingRules.h"

#include "TransferCore/DecodingError.h"

#include "tests/support/CaughtError.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Only the mask and the label matter to the lookup rows; the colour and symbol are fixed filler,
// and each call draws a new random identifier.
StylingRule rule(std::string mask, std::string label)
{
    return StylingRule{Uuid::random(), std::move(mask), "blue", "doc.text", std::move(label)};
}

// The name also becomes the suffix of the generated test, so it must be unique and hold only
// letters, digits and underscores.
struct LookupRow {
    const char *name;
    std::vector<StylingRule> rules; // empty: the suggested set
    const char *fileName;
    const char *label; // "" when no rule applies
};

class StylingRulesLookupTest : public ::testing::TestWithParam<LookupRow> {};

TEST_P(StylingRulesLookupTest, FirstMatchingRuleApplies)
{
    const LookupRow &row = GetParam();
    // Since an empty list stands for the suggested set here, a row cannot test a list without
    // rules; AnEmptyListHasNoRuleForAnyName does that.
    const StylingRules rules = row.rules.empty() ? StylingRules::suggested() : StylingRules{row.rules};
    const std::optional<std::string> label = rules.label(row.fileName);
    EXPECT_EQ(label.value_or(""), row.label);
    const StylingRule *first = rules.firstRule(row.fileName);
    // A null pointer is turned into "" so that it compares with the same expected value as a
    // missing label.
    EXPECT_EQ(first ? first->label : "", row.label);
}

// A mask is a list of patterns separated by semicolons, blanks or tabs; a comma is an ordinary
// character, so "*.md,*.txt" is one pattern that fits neither a.md nor a.txt. A pattern with * or
// ? must cover the whole name: "rep?rt" fits report but leaves the s of reports over. A plain word
// may stand anywhere, in either case, as "report" does in "Quarterly Report.pdf". In
// backslashIsOrdinary the mask is a\*, which fits a\b only because the backslash does not escape
// the star.
INSTANTIATE_TEST_SUITE_P(
    Masks, StylingRulesLookupTest,
    ::testing::Values(
        LookupRow{"suggestedImageIgnoresCase", {}, "Photo.JPG", "image"},
        LookupRow{"suggestedWholeNameMatchByLastExtension", {}, "a.tar.gz", "archive"},
        LookupRow{"suggestedNoRule", {}, "notes.markdown", ""},
        LookupRow{"suggestedSource", {}, "main.rs", "source"},
        LookupRow{"suggestedDocument", {}, "Quarterly Report.pdf", "document"},
        LookupRow{"suggestedVideo", {}, "clip.M4V", "video"},
        LookupRow{"suggestedPatternNeedsTheWholeName", {}, "archive.zip.part", ""},
        LookupRow{"starDotStarMatchesANameWithoutDot", {rule("*.*", "all")}, "README", "all"},
        LookupRow{"plainWordMatchesAnywhere", {rule("report", "r")}, "Quarterly Report.pdf", "r"},
        LookupRow{"questionMarkIsOneCharacter", {rule("rep?rt", "r")}, "report", "r"},
        LookupRow{"questionMarkNotTwo", {rule("rep?rt", "r")}, "reports", ""},
        LookupRow{"commaBelongsToThePattern", {rule("*.md,*.txt", "t")}, "a.md", ""},
        LookupRow{"commaBelongsToThePatternToo", {rule("*.md,*.txt", "t")}, "a.txt", ""},
        LookupRow{"semicolonSeparates", {rule("*.md;*.txt", "t")}, "a.txt", "t"},
        LookupRow{"blankSeparates", {rule("*.md *.txt", "t")}, "a.md", "t"},
        LookupRow{"emptyMaskIsPassedOver", {rule("", "empty"), rule("*.txt", "text")}, "a.txt", "text"},
        LookupRow{"separatorsOnlyNeverMatch", {rule(" ;\t; ", "blank")}, "a.txt", ""},
        LookupRow{"earlierRuleWins", {rule("*.txt", "first"), rule("*.txt", "second")}, "a.txt", "first"},
        LookupRow{"backslashIsOrdinary", {rule("a\\*", "slash")}, "a\\b", "slash"}),
    [](const ::testing::TestParamInfo<LookupRow> &info) { return std::string(info.param.name); });

TEST(StylingRulesTest, AnEmptyListHasNoRuleForAnyName)
{
    const StylingRules none;
    for (const char *name : {"", "a.txt", "README"})
        EXPECT_EQ(none.firstRule(name), nullptr);
}

// The same five identifiers on every use within a run.
TEST(StylingRulesTest, SuggestedSetIsBuiltOncePerRun)
{
    // Held by reference so that the address can be compared below: suggested must hand out one
    // shared object, since building the set anew could give its rules other identifiers.
    const StylingRules &first = StylingRules::suggested();
    ASSERT_EQ(first.rules.size(), 5u);
    EXPECT_EQ(StylingRules::suggested(), first);
    EXPECT_EQ(&StylingRules::suggested(), &first);
    for (std::size_t i = 0; i < first.rules.size(); ++i) {
        for (std::size_t j = i + 1; j < first.rules.size(); ++j)
            EXPECT_NE(first.rules[i].id, first.rules[j].id);
    }
}

TEST(StylingRulesTest, WritesCompactJsonWithUpperCaseIdentifiersAndReadsItBack)
{
    // Parsed from lower case on purpose: the encoded text must hold the upper-case form whatever
    // the spelling of the input.
    const Uuid id = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    const StylingRules rules{{StylingRule{id, "*.zip", "brown", "doc.zipper", "archive"}}};
    const std::string encoded = rules.encode();
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.find(": "), std::string::npos);
    EXPECT_NE(encoded.find("\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""), std::string::npos);
    EXPECT_EQ(StylingRules::decode(encoded), rules);
    EXPECT_EQ(StylingRules::decode(StylingRules::suggested().encode()), StylingRules::suggested());
}

TEST(StylingRulesTest, ReadsLowerCaseIdentifiersAndIgnoresUnknownKeys)
{
    // The two raw literals join into one document. "version" and "extra" are keys that the reader
    // does not know, one beside the rules and one inside a rule.
    const StylingRules read = StylingRules::decode(
        R"({"version":2,"rules":[{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","mask":"*.c","colorName":"Blue",)"
        R"("symbolName":"x","label":"c","extra":true}]})");
    ASSERT_EQ(read.rules.size(), 1u);
    EXPECT_EQ(read.rules[0].id.toString(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(read.rules[0].colorName, "Blue") << "an unknown colour name is kept as stored";
}

struct RefusalRow {
    const char *name;
    const char *document;
};

class StylingRulesRefusalTest : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(StylingRulesRefusalTest, RefusesTheWholeDocument)
{
    EXPECT_TRUE(test::caught<DecodingError>([&] { StylingRules::decode(GetParam().document); }));
}

// Both macros rely on adjacent string literals being joined by the compiler, so their arguments
// must be literals. ID ends without a comma, which is why the fields after it start with one; rows
// that test the identifier itself leave ID out.
#define RULE_WITH(fields) "{\"rules\":[{" fields "}]}"
#define ID "\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""

// Each row breaks one thing in an otherwise readable document. Null is refused for a mask just as
// a missing or mistyped field is, and an identifier needs its hyphens even when all 32 digits are
// there. In oneBadRuleAmongGoodOnes the second rule has only an id, and the complete first rule is
// not salvaged. The byte \xff never occurs in UTF-8; that row uses ordinary literals because a raw
// one would keep the escape as text.
INSTANTIATE_TEST_SUITE_P(
    Strict, StylingRulesRefusalTest,
    ::testing::Values(
        RefusalRow{"notJson", "rules: none"}, RefusalRow{"empty", ""}, RefusalRow{"notAnObject", "[]"},
        RefusalRow{"noRules", "{}"}, RefusalRow{"rulesNotAnArray", R"({"rules":{}})"},
        RefusalRow{"ruleNotAnObject", R"({"rules":["*.txt"]})"},
        RefusalRow{"missingLabel", RULE_WITH(ID R"(,"mask":"*.c","colorName":"blue","symbolName":"x")")},
        RefusalRow{"missingId", RULE_WITH(R"("mask":"*.c","colorName":"blue","symbolName":"x","label":"c")")},
        RefusalRow{"labelNotText",
                   RULE_WITH(ID R"(,"mask":"*.c","colorName":"blue","symbolName":"x","label":1)")},
        RefusalRow{"nullMask",
                   RULE_WITH(ID R"(,"mask":null,"colorName":"blue","symbolName":"x","label":"c")")},
        RefusalRow{
            "idNotAUuid",
            RULE_WITH(R"("id":"rule-1","mask":"*.c","colorName":"blue","symbolName":"x","label":"c")")},
        RefusalRow{"idWithoutHyphens",
                   RULE_WITH(R"("id":"0A1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D","mask":"*.c","colorName":"blue",)"
                             R"("symbolName":"x","label":"c")")},
        RefusalRow{
            "oneBadRuleAmongGoodOnes",
            R"({"rules":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","mask":"*.c","colorName":"blue",)"
            R"("symbolName":"x","label":"c"},{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E"}]})"},
        RefusalRow{"invalidUtf8",
                   "{\"rules\":[{\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"mask\":\"\xff\","
                   "\"colorName\":\"blue\",\"symbolName\":\"x\",\"label\":\"c\"}]}"}),
    [](const ::testing::TestParamInfo<RefusalRow> &info) { return std::string(info.param.name); });

#undef RULE_WITH
#undef ID

} // namespace
} // namespace corvane
