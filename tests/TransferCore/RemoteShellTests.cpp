/*
 * Checks both directions of talking to a remote POSIX shell: names become quoted words and whole
 * commands, and the replies become digests, folder entries and one-line messages. Most checks are
 * tables of rows fed to a parameterised test, so a new case is usually one more row. Command rows
 * build on the quoting rows, since paths inside a command appear in the same single-quoted form.
 * Listings are tested line by line first, then as a whole text with lines to drop or count.
 */
#include "TransferCore/Sessions/RemoteShell.h"

#include "tests/support/CaughtError.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::string_literals;
using RemoteShell::Refusal;
namespace command = RemoteShell::command;

// --- Quoting ---------------------------------------------------------------------------------------------

struct QuoteCase {
    std::string name;
    std::string text;
    std::string quoted;
};

// Two tests share this fixture, so each row runs twice: once against the expected spelling and
// once through a real shell.
class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, GivesOneSingleQuotedWord)
{
    EXPECT_EQ(RemoteShell::quote(GetParam().text), GetParam().quoted);
}

// A real shell reads the quoted word back as the very text, whatever the text holds.
TEST_P(QuoteTest, ShellReadsTheWordBackUnchanged)
{
    // The word is an argument after the format '%s', so a text such as -rf, or one holding a
    // backslash, is printed literally. No newline is added, which lets the output be compared
    // exactly.
    const auto output =
        test::runCommand({"/bin/sh", "-c", "printf '%s' " + RemoteShell::quote(GetParam().text)});
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_EQ(output.standardOutput, GetParam().text);
}

// A single quote cannot be escaped inside single quotes, so it's becomes 'it'\''s': close, an
// escaped quote, open again. Other shell syntax, such as $, backticks or a final backslash, stays
// untouched between the quotes. The control character U+0085 is quoted too, unlike the ASCII
// controls in the refusal table.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuoteTest,
    testing::Values(QuoteCase{"plain", "notes.txt", "'notes.txt'"},
                    QuoteCase{"singleQuote", "it's", "'it'\\''s'"},
                    QuoteCase{"onlyQuotes", "''", "''\\'''\\'''"}, QuoteCase{"leadingDash", "-rf", "'-rf'"},
                    QuoteCase{"shellSyntax", "$(rm -rf ~); `id` && echo \"x\" > y | z \\",
                              "'$(rm -rf ~); `id` && echo \"x\" > y | z \\'"},
                    QuoteCase{"globAndSpaces", "  * ?[a] ", "'  * ?[a] '"},
                    QuoteCase{"accented", "caf\u00E9 \u00FCber", "'caf\u00E9 \u00FCber'"},
                    QuoteCase{"c1NextLine", "a\u0085b", "'a\u0085b'"}),
    [](const auto &info) { return info.param.name; });

struct RefusalCase {
    std::string name;
    std::string text;
    Refusal::Reason reason;
};

class QuoteRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(QuoteRefusalTest, RefusesTheText)
{
    const auto refusal = test::caught<Refusal>([] { RemoteShell::quote(GetParam().text); });
    // Ends the test when nothing was thrown, because the result is dereferenced afterwards.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason(), GetParam().reason);
}

// The nul row needs the s suffix: a plain literal would be read as a C string, end at the NUL and
// leave just a, with no control character to refuse.
INSTANTIATE_TEST_SUITE_P(Texts, QuoteRefusalTest,
                         testing::Values(RefusalCase{"empty", "", Refusal::Reason::emptyName},
                                         RefusalCase{"lineFeed", "a\nb", Refusal::Reason::controlCharacter},
                                         RefusalCase{"tab", "a\tb", Refusal::Reason::controlCharacter},
                                         RefusalCase{"carriageReturn", "a\r",
                                                     Refusal::Reason::controlCharacter},
                                         RefusalCase{"nul", "a\0b"s, Refusal::Reason::controlCharacter},
                                         RefusalCase{"delete", "a\x7F", Refusal::Reason::controlCharacter}),
                         [](const auto &info) { return info.param.name; });

// --- Command texts -----------------------------------------------------------------------------------------

struct CommandCase {
    std::string name;
    RemoteShell::Command command;
    std::string text;
};

// The plain tests further down share this name without a clash, because these rows register under
// Commands/CommandTextTest.
class CommandTextTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandTextTest, IsSentByteForByte)
{
    EXPECT_EQ(RemoteShell::commandText(GetParam().command), GetParam().text);
}

// LC_ALL=C keeps ls from changing its wording with the server's locale, and -- ends the options,
// so a leading dash in a path is not read as one. Rename tests its target twice because -e follows
// links and reports a dangling one as missing, while -L sees the link itself; a taken target exits
// with 17. Replace is meant to overwrite, so it has no such test. Digest hashes a prefix when
// given a length and the whole file for nullopt.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTextTest,
    testing::Values(
        CommandCase{"list", command::List{"/home/a b"}, "LC_ALL=C ls -lA -- '/home/a b'"},
        CommandCase{"describe", command::Describe{"/x/it's"}, "LC_ALL=C ls -ld -- '/x/it'\\''s'"},
        CommandCase{"makeDirectory", command::MakeDirectory{"/x/-new"}, "mkdir -- '/x/-new'"},
        CommandCase{
            "rename", command::Rename{"/a", "/b"},
            "if [ -e '/b' ] || [ -L '/b' ]; then echo 'target exists' >&2; exit 17; fi; mv -- '/a' '/b'"},
        CommandCase{"replace", command::Replace{"/a.part", "/a"}, "mv -f -- '/a.part' '/a'"},
        CommandCase{"removeFile", command::RemoveFile{"/a"}, "rm -f -- '/a'"},
        CommandCase{"removeDirectory", command::RemoveDirectory{"/d"}, "rmdir -- '/d'"},
        CommandCase{"workingDirectory", command::WorkingDirectory{}, "pwd"},
        CommandCase{"listMasked", command::ListMasked{"/d"}, "LC_ALL=C ls -lAq -- '/d'"},
        CommandCase{"digestOfPrefix", command::Digest{"/x/it's", 1024},
                    "head -c 1024 -- '/x/it'\\''s' | sha256sum"},
        CommandCase{"digestOfFile", command::Digest{"/-f", std::nullopt}, "cat -- '/-f' | sha256sum"}),
    [](const auto &info) { return info.param.name; });

// Both names are bad in different ways, so the reason shows which was checked first: the empty
// source would give emptyName. The command text also mentions the target before the source.
TEST(CommandTextTest, RenameRefusesItsTargetBeforeItsSource)
{
    const auto refusal = test::caught<Refusal>([] {
        RemoteShell::commandText(command::Rename{"", "bad\nname"});
    });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason(), Refusal::Reason::controlCharacter);
}

// The same method with the opposite outcome: the empty source is reported, and it also comes first
// in the mv command.
TEST(CommandTextTest, ReplaceRefusesItsSourceBeforeItsTarget)
{
    const auto refusal = test::caught<Refusal>([] {
        RemoteShell::commandText(command::Replace{"", "bad\nname"});
    });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason(), Refusal::Reason::emptyName);
}

TEST(ParseDigestTest, TakesOnlyALowerCaseSha256AsTheFirstWord)
{
    // Parentheses matter here: braces would make a two-character string from the codes 64 and 'a'.
    const std::string digest(64, 'a');
    EXPECT_EQ(RemoteShell::parseDigest(digest + "  -\n"), digest);
    EXPECT_EQ(RemoteShell::parseDigest(digest), digest);
    EXPECT_EQ(RemoteShell::parseDigest(std::string(64, 'A') + "  -\n"), std::nullopt);
    // Dropping one character leaves 63 hex digits, one short of a SHA-256.
    EXPECT_EQ(RemoteShell::parseDigest(digest.substr(1) + "  -\n"), std::nullopt);
    EXPECT_EQ(RemoteShell::parseDigest("sha256sum: not found\n"), std::nullopt);
    EXPECT_EQ(RemoteShell::parseDigest(""), std::nullopt);
}

// --- One listing line --------------------------------------------------------------------------------------

RemoteEntry entry(std::string name, RemoteEntry::Kind kind, std::optional<std::int64_t> size,
                  std::optional<std::uint16_t> permissions)
{
    // The member between size and permissions is left empty in every expected entry, although the
    // listing lines carry a date.
    return RemoteEntry{std::move(name), kind, size, std::nullopt, permissions};
}

struct EntryCase {
    std::string name;
    std::string line;
    // nullopt means the line yields no entry at all. An entry with an empty size is different: the
    // line was accepted, but gave no usable file size.
    std::optional<RemoteEntry> expected;
};

// The mode column may have ten or eleven characters; nine or twelve reject the line. Lower-case s
// includes the execute bit, while capital S and T do not, and the special bits themselves are
// dropped: rws, r-S and r-T read as 7, 4 and 4, so 0744.
class ParseEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(ParseEntryTest, ReadsTheLine)
{
    // Exactly one space separates the date from the name, and further spaces belong to the name,
    // at its start as well as its end. If nothing follows that one space, there is no entry.
    EXPECT_EQ(RemoteShell::parseEntry(GetParam().line), GetParam().expected);
}

using Kind = RemoteEntry::Kind;

// A link's size is the byte length of its target, which decides where the name ends. In a -> b ->
// c, size 6 fits b -> c and gives the name a; size 1 fits c and gives a -> b. A size that fits
// neither, such as 3, or that cannot be read, falls back to the first arrow. For a plain file,
// 9223372036854775808 is one above the 64-bit signed maximum, so the size is left empty and the
// entry kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseEntryTest,
    testing::Values(
        EntryCase{"file", "-rw-r--r--  1 alice staff  1234 Mar  3 09:15 notes.txt",
                  entry("notes.txt", Kind::file, 1234, 0644)},
        EntryCase{"totalLine", "total 48", std::nullopt},
        EntryCase{"shorterThanElevenCharacters", "-rw-r--r--", std::nullopt},
        EntryCase{"unknownType", "xrw-r--r-- 1 a b 5 Mar  3 09:15 n", std::nullopt},
        EntryCase{"badPermissionLetter", "-rw-r--r-q 1 a b 5 Mar  3 09:15 n", std::nullopt},
        EntryCase{"modeOfElevenCharacters", "-rw-r--r--. 1 a b 5 Mar  3 09:15 n",
                  entry("n", Kind::file, 5, 0644)},
        EntryCase{"modeOfTwelveCharacters", "-rw-r--r--+. 1 a b 5 Mar  3 09:15 n", std::nullopt},
        EntryCase{"modeOfNineCharacters", "-rw-r--r- 1 a b 5 Mar  3 09:15 n", std::nullopt},
        EntryCase{"directoryNameWithSpaces", "drwxr-xr-x 2 a b 4096 Jan  1  2024 two  words ",
                  entry("two  words ", Kind::directory, std::nullopt, 0755)},
        EntryCase{"nameStartsAfterOneSpace", "-rw------- 1 a b 5 Jan  1  2024  lead",
                  entry(" lead", Kind::file, 5, 0600)},
        EntryCase{"tabIsPartOfTheName", "-rw-r--r-- 1 a b 5 Mar  3 09:15 a\tb",
                  entry("a\tb", Kind::file, 5, 0644)},
        EntryCase{"leadingDashName", "-rw-r--r-- 1 a b 5 Mar  3 09:15 -rf",
                  entry("-rf", Kind::file, 5, 0644)},
        EntryCase{"nonAscii", "-rw-r--r-- 1 a b 5 Mar  3 09:15 \u00FCn\u00EF",
                  entry("\u00FCn\u00EF", Kind::file, 5, 0644)},
        EntryCase{"characterDevice", "crw-rw-rw- 1 root wheel 3,   2 Jan  1 12:00 null",
                  entry("null", Kind::other, std::nullopt, 0666)},
        EntryCase{"blockDevice", "brw-rw---- 1 root disk 8, 0 Jan  1 12:00 sda",
                  entry("sda", Kind::other, std::nullopt, 0660)},
        EntryCase{"pipe", "prw-r--r-- 1 a b 0 Jan  1 12:00 fifo",
                  entry("fifo", Kind::other, std::nullopt, 0644)},
        EntryCase{"socket", "srwxr-xr-x 1 a b 0 Jan  1 12:00 sock",
                  entry("sock", Kind::other, std::nullopt, 0755)},
        EntryCase{"setIdAndStickyDropped", "-rwsr-Sr-T 1 a b 5 Mar  3 09:15 n",
                  entry("n", Kind::file, 5, 0744)},
        EntryCase{"sizeWithPlus", "-rw-r--r-- 1 a b +5 Mar  3 09:15 n", entry("n", Kind::file, 5, 0644)},
        EntryCase{"unreadableSize", "-rw-r--r-- 1 a b 5k Mar  3 09:15 n",
                  entry("n", Kind::file, std::nullopt, 0644)},
        EntryCase{"sizeTooLarge", "-rw-r--r-- 1 a b 9223372036854775808 Mar  3 09:15 n",
                  entry("n", Kind::file, std::nullopt, 0644)},
        EntryCase{"endsAfterTheDate", "-rw-r--r-- 1 a b 5 Mar  3 09:15", std::nullopt},
        EntryCase{"endsAfterTheDateAndOneSpace", "-rw-r--r-- 1 a b 5 Mar  3 09:15 ", std::nullopt},
        EntryCase{"missingDateTokens", "-rw-r--r-- 1 a b 5 Mar", std::nullopt},
        EntryCase{"dot", "drwxr-xr-x 2 a b 4096 Jan  1  2024 .", std::nullopt},
        EntryCase{"dotDot", "drwxr-xr-x 2 a b 4096 Jan  1  2024 ..", std::nullopt},
        EntryCase{"slashKeptByTheLineParser", "-rw-r--r-- 1 a b 5 Mar  3 09:15 /x/y",
                  entry("/x/y", Kind::file, 5, 0644)},
        EntryCase{"linkCutAtFirstArrowForSizeSix", "lrwxrwxrwx 1 a b 6 Mar  3 09:15 a -> b -> c",
                  entry("a", Kind::symlink, std::nullopt, 0777)},
        EntryCase{"linkCutAtSecondArrowForSizeOne", "lrwxrwxrwx 1 a b 1 Mar  3 09:15 a -> b -> c",
                  entry("a -> b", Kind::symlink, std::nullopt, 0777)},
        EntryCase{"linkSizeMatchingNoArrow", "lrwxrwxrwx 1 a b 3 Mar  3 09:15 a -> b -> c",
                  entry("a", Kind::symlink, std::nullopt, 0777)},
        EntryCase{"linkSizeUnreadable", "lrwxrwxrwx 1 a b x Mar  3 09:15 a -> b -> c",
                  entry("a", Kind::symlink, std::nullopt, 0777)},
        EntryCase{"linkTargetLengthInBytes", "lrwxrwxrwx 1 a b 2 Mar  3 09:15 x -> y -> \u00FC",
                  entry("x -> y", Kind::symlink, std::nullopt, 0777)},
        EntryCase{"linkWithoutArrow", "lrwxrwxrwx 1 a b 1 Mar  3 09:15 odd",
                  entry("odd", Kind::symlink, std::nullopt, 0777)}),
    [](const auto &info) { return info.param.name; });

// Slashes are judged at this level: parseEntry returns /x/y as a name, while parseListing leaves
// x/y and ../up out and counts them. The total, empty and garbage lines vanish uncounted. A
// backslash is an ordinary character here, so a\b stays.
TEST(ParseListingTest, KeepsEntriesInLineOrderDropsWhatIsNoEntryAndCountsNamesThatAreNoName)
{
    const std::string listing = "total 12\n"
                                "drwxr-xr-x 2 a b 4096 Jan  1  2024 folder\n"
                                "\n"
                                "-rw-r--r-- 1 a b 3 Jan  1  2024 x/y\n"
                                "garbage line of text\n"
                                "-rw-r--r-- 1 a b 7 Jan  1  2024 file\n"
                                "-rw-r--r-- 1 a b 7 Jan  1  2024 ../up\n"
                                "-rw-r--r-- 1 a b 7 Jan  1  2024 a\\b\n";
    const FolderListing parsed = RemoteShell::parseListing(listing);
    // The extra parentheses keep the commas inside the braces from being split into macro
    // arguments.
    EXPECT_EQ(parsed.entries,
              (std::vector{entry("folder", Kind::directory, std::nullopt, 0755),
                           entry("file", Kind::file, 7, 0644), entry("a\\b", Kind::file, 7, 0644)}));
    EXPECT_EQ(parsed.notOneName, 2) << "x/y and ../up are counted, never listed";
    EXPECT_EQ(parsed.unreadable(), 2);
    EXPECT_TRUE(RemoteShell::parseListing("").entries.empty());
}

// --- Server texts
// -------------------------------------------------------------------------------------------

struct MessageCase {
    std::string name;
    std::string text;
    std::size_t limit;
    std::string expected;
};

class MessageTextTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTextTest, CondensesToOneLine)
{
    EXPECT_EQ(RemoteShell::messageText(GetParam().text, GetParam().limit), GetParam().expected);
}

// A run of whitespace and control characters becomes one space, and runs at either end vanish. The
// escape character goes, but its printable rest, [1m, stays. The limit counts characters, not
// bytes: four of them keep üüüa, which takes 7 bytes. The invalid byte's literal is split because
// \xFFb would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageTextTest,
    testing::Values(MessageCase{"twoLines", "scp: /x: Permission denied\nlost connection\n", 300,
                                "scp: /x: Permission denied lost connection"},
                    MessageCase{"spacesAndControls", "  a\t\tb\r\n\x1B[1mc\x7F\u0085d\u009F ", 300,
                                "a b [1mc d"},
                    MessageCase{"empty", " \n\t ", 300, ""},
                    MessageCase{"cutByCharacters", "\u00FC\u00FC\u00FCabc", 4, "\u00FC\u00FC\u00FCa"},
                    MessageCase{"keepsOtherNonAscii", "caf\u00E9 \u00A0x", 300, "caf\u00E9 \u00A0x"},
                    MessageCase{"invalidBytes", "a\xFF"s + "b", 300, "a\uFFFDb"}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
