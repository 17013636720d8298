/*
 * Checks that NameSet treats canonically equivalent Unicode spellings as one name when inserting,
 * finding, erasing and comparing, and then the text functions canonicallyEqual and toNFC on their
 * own. Case and accents still tell names apart.
 */
#include "TransferCore/Listing/NameSet.h"

#include "TransferCore/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Names = std::vector<std::string>;

TEST(NameSetTest, CanonicallyEquivalentSpellingsAreOneNameKeptAsFirstInserted)
{
    NameSet names;
    EXPECT_TRUE(names.insert("cafe\u0301"));
    EXPECT_FALSE(names.insert("caf\u00e9"));
    EXPECT_TRUE(names.contains("caf\u00e9"));
    EXPECT_EQ(Names(names.begin(), names.end()), Names{"cafe\u0301"});
    // The Kelvin sign composes to a plain K: an ASCII name and a non-ASCII one can be the same name.
    EXPECT_TRUE(names.insert("K"));
    EXPECT_TRUE(names.contains("\u212A"));
    // Erasing with the composed spelling removes the entry that was stored decomposed.
    EXPECT_TRUE(names.erase("caf\u00e9"));
    EXPECT_FALSE(names.erase("caf\u00e9"));
    EXPECT_EQ(Names(names.begin(), names.end()), Names{"K"});
}

TEST(NameSetTest, IteratesInComposedCodePointOrderAndComparesBySpellingFreeNames)
{
    const NameSet names{"b", "\u00e9", "a", "e\u0301x", "B"};
    EXPECT_EQ(Names(names.begin(), names.end()), (Names{"B", "a", "b", "\u00e9", "e\u0301x"}));
    EXPECT_EQ(names, (NameSet{"\u00e9x", "a", "B", "b", "e\u0301"}));
    EXPECT_NE(names, (NameSet{"a", "B", "b", "e\u0301"}));

    NameSet united{"a"};
    united.insert(NameSet{"A", "a"});
    // Erasing a set ignores names that aren't present, here "z".
    united.erase(NameSet{"A", "z"});
    EXPECT_EQ(united, NameSet{"a"});
}

TEST(CanonicalEquivalenceTest, ComposedAsciiAndInvalidText)
{
    EXPECT_TRUE(canonicallyEqual("caf\u00e9", "cafe\u0301"));
    EXPECT_TRUE(canonicallyEqual("K", "\u212A"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\u00e9"));
    EXPECT_FALSE(canonicallyEqual("a", "A"));
    EXPECT_EQ(toNFC("plain"), "plain");
    EXPECT_EQ(toNFC("\xff"), "\uFFFD"); // ill-formed bytes still read as the replacement character
}

} // namespace
} // namespace corvane
