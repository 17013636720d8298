#include "TransferCore/FileTools/TermMatcher.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>
#include <string>
#include <string_view>

namespace corvane {
namespace {

// Pieces of text that a collation search treats otherwise than a comparison of code units would: letters
// in other case and width, ligatures and expansions, accents precomposed and combining, characters the
// collation ignores, a contraction that takes a plain character, line ends, a zero, a letter outside the
// basic plane; now and then half a surrogate pair.
constexpr std::array<std::u16string_view, 35> pieces{
    u"n",      u"N",          u"e",      u"E",      u"d",      u"l",      u"L",
    u"s",      u"S",          u" ",      u"a",      u"f",      u"i",      u"4",
    u"\u00df", u"\uff4e",     u"\u00e9", u"\u0301", u"\u00ad", u"\u0001", std::u16string_view(u"\0", 1),
    u"\r",     u"\n",         u"\t",     u"\ufdd1", u"\ufb00", u"\u00c6", u"\u00e6",
    u"\u00f1", u"\U0001d427", u"\ufb01", u"\u0130", u"\u0131", u"\u200b", u"\ufffd"};

// The shortcut through plain stretches must answer as the collation search over the whole text does.
TEST(TermMatcher, ShortcutAnswersAsTheCollationSearch)
{
    std::mt19937 random(47);
    for (const std::string_view term : {"needle", "ss", "ae", "fi", "nE", "e d", "l4", "a"}) {
        for (const auto letterCase : {TermMatcher::Case::ignored, TermMatcher::Case::sensitive}) {
            auto quick = TermMatcher::make(term, TermMatcher::Kind::text, letterCase);
            auto full =
                TermMatcher::make(term, TermMatcher::Kind::text, letterCase, TermMatcher::Shortcut::never);
            ASSERT_TRUE(quick && full);
            int found = 0;
            for (int round = 0; round < 10000; ++round) {
                std::u16string text;
                const int count = static_cast<int>(random() % 40);
                for (int index = 0; index < count; ++index) {
                    // Mostly the term's letters, sometimes the whole term in any case, so that it turns up.
                    const auto choice = random() % 8;
                    if (choice < 3) {
                        text += pieces[random() % pieces.size()];
                    } else if (choice == 3) {
                        for (const char letter : term)
                            text += static_cast<char16_t>(random() % 2 ? std::toupper(letter) : letter);
                    } else {
                        text += static_cast<char16_t>(term[random() % term.size()]);
                    }
                }
                if (random() % 50 == 0)
                    text += u'\xd835'; // half a surrogate pair
                const auto expected = full->test(std::u16string_view(text), {});
                found += expected == TermMatcher::Outcome::found ? 1 : 0;
                ASSERT_EQ(quick->test(std::u16string_view(text), {}), expected)
                    << "term \"" << term << "\" in text of " << text.size() << " units, round " << round;
            }
            EXPECT_GT(found, 100) << term;
        }
    }
}

} // namespace
} // namespace corvane
