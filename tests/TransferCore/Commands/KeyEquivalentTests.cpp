/*
 * Key names and character codes are converted in both directions, with a separate table for each,
 * because the two functions are not exact inverses. Each table row becomes one parameterised test
 * that makes a single call and compares the result. A last test chains the two calls for names
 * that must survive the round trip.
 */
#include "TransferCore/Commands/KeyEquivalent.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct NameToCharacter {
    // Ends up in the test's name through the lambda below the table, so it must be unique there
    // and use letters, digits or underscores; hence "punctuation" for the "." row.
    const char *name;
    std::string_view keyName;
    std::optional<KeyEquivalent> character;
};

class KeyEquivalentForNameTest : public ::testing::TestWithParam<NameToCharacter> {};

TEST_P(KeyEquivalentForNameTest, NamesBecomeTheirCharacters)
{
    EXPECT_EQ(keyEquivalentForKeyName(GetParam().keyName), GetParam().character);
}

// Function keys run without gaps: f5 is 0xF704 + 4 = 0xF708 and f12 is 0xF704 + 11 = 0xF70F, with
// f0 and f13 just outside. "ä" passes as one character although UTF-8 needs two bytes for it,
// while "ab" is two characters and has no result.
INSTANTIATE_TEST_SUITE_P(
    Names, KeyEquivalentForNameTest,
    ::testing::Values(
        NameToCharacter{"f1", "f1", 0xF704}, NameToCharacter{"f12InCapitals", "F12", 0xF70F},
        NameToCharacter{"f5", "f5", 0xF708}, NameToCharacter{"f0", "f0", std::nullopt},
        NameToCharacter{"f13", "f13", std::nullopt}, NameToCharacter{"tabInCapitals", "TAB", 0x0009},
        NameToCharacter{"return", "return", 0x000D}, NameToCharacter{"space", "space", 0x0020},
        NameToCharacter{"delete", "delete", 0x0008}, NameToCharacter{"escape", "escape", 0x001B},
        NameToCharacter{"home", "home", 0xF729}, NameToCharacter{"pagedown", "pagedown", 0xF72D},
        NameToCharacter{"up", "up", 0xF700}, NameToCharacter{"right", "right", 0xF703},
        NameToCharacter{"insert", "insert", 0xF727},
        NameToCharacter{"deleteforward", "deleteforward", std::nullopt},
        NameToCharacter{"lowerLetter", "c", U'c'}, NameToCharacter{"upperLetterKeepsItsCase", "C", U'C'},
        NameToCharacter{"fAlone", "f", U'f'}, NameToCharacter{"punctuation", ".", U'.'},
        NameToCharacter{"nonAsciiLetter", "ä", U'ä'}, NameToCharacter{"twoLetters", "ab", std::nullopt},
        NameToCharacter{"empty", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct CharacterToName {
    const char *name;
    KeyEquivalent character;
    std::string_view keyName;
};

class KeyNameForEquivalentTest : public ::testing::TestWithParam<CharacterToName> {};

TEST_P(KeyNameForEquivalentTest, CharactersBecomeTheirNames)
{
    EXPECT_EQ(keyNameForKeyEquivalent(GetParam().character), GetParam().keyName);
}

// A control code reads as the letter at its place in the alphabet: 1 is a, 8 is h, 26 is z. Codes
// 9 and 13 are exceptions, giving tab and return instead of i and m.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyNameForEquivalentTest,
    ::testing::Values(CharacterToName{"f1", 0xF704, "f1"}, CharacterToName{"f12", 0xF70F, "f12"},
                      CharacterToName{"backspace", 0x007F, "delete"},
                      CharacterToName{"forwardDelete", 0xF728, "deleteforward"},
                      CharacterToName{"insert", 0xF727, "insert"}, CharacterToName{"controlA", 0x0001, "a"},
                      CharacterToName{"controlZ", 26, "z"}, CharacterToName{"controlH", 0x0008, "h"},
                      CharacterToName{"tab", 0x0009, "tab"}, CharacterToName{"return", 0x000D, "return"},
                      CharacterToName{"space", 0x0020, "space"}, CharacterToName{"escape", 0x001B, "escape"},
                      CharacterToName{"end", 0xF72B, "end"}, CharacterToName{"pageup", 0xF72C, "pageup"},
                      CharacterToName{"left", 0xF702, "left"}, CharacterToName{"down", 0xF701, "down"},
                      CharacterToName{"upperLetter", U'A', "a"}, CharacterToName{"upperUmlaut", U'Ä', "ä"},
                      CharacterToName{"punctuation", U'.', "."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeyEquivalentTest, EveryNamedKeyWithACharacterRoundTrips)
{
    // "delete" cannot be in this list, since it becomes 0x0008 and that reads back as "h";
    // "deleteforward" has no character to start from.
    for (const char *name : {"f1", "f7", "f12", "tab", "return", "space", "escape", "home", "end", "pageup",
                             "pagedown", "left", "right", "up", "down", "insert", "c", "."}) {
        const auto character = keyEquivalentForKeyName(name);
        // Stops before the dereference below, which an empty optional does not allow.
        ASSERT_TRUE(character) << name;
        EXPECT_EQ(keyNameForKeyEquivalent(*character), name);
    }
}

} // namespace
} // namespace corvane
