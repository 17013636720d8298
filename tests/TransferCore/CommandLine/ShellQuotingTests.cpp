/*
 * Covers the quoting that turns any text into one shell word, first against literal expected
 * strings and then through real shells. Plain words get single quotes; words with an ASCII control
 * character get the $'…' form, so hasASCIIControl also decides which output the shell tests
 * expect. Each hostile word is quoted, printed by the shell between angle brackets and compared
 * with the original.
 */
#include "TransferCore/CommandLine/ShellQuoting.h"

#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

namespace corvane {
namespace {

using namespace std::string_literals;

// The name field ends up in the test's name; word goes in and quoted is the exact text expected
// back.
struct QuoteCase {
    std::string name;
    std::string word;
    std::string quoted;
};

class ShellQuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(ShellQuoteTest, GivesOneQuotedWord)
{
    EXPECT_EQ(ShellQuoting::quote(GetParam().word), GetParam().quoted);
}

// In single quotes only the quote itself needs work: it's becomes 'it'\''s'. In the $'…' form a
// backslash is doubled, a quote becomes \x27, and controls without a short escape become two hex
// digits. The s suffix keeps the NUL in the string.
INSTANTIATE_TEST_SUITE_P(
    Words, ShellQuoteTest,
    testing::Values(QuoteCase{"letters", "notes", "'notes'"}, QuoteCase{"empty", "", "''"},
                    QuoteCase{"singleQuote", "it's", "'it'\\''s'"},
                    QuoteCase{"backslashStaysInSingleQuotes", "a\\b", "'a\\b'"},
                    QuoteCase{"accented", "caf\u00e9", "'caf\u00e9'"},
                    QuoteCase{"c1ControlIsNoAsciiControl", "a\u0085b", "'a\u0085b'"},
                    QuoteCase{"lineFeed", "a\nb", "$'a\\nb'"},
                    QuoteCase{"escape", "a\x1b[0m", "$'a\\x1b[0m'"},
                    QuoteCase{"tabAndQuote", "a\tb'c", "$'a\\tb\\x27c'"},
                    QuoteCase{"returnBackslashDelNul", "\r\\\x7f\0"s, "$'\\r\\\\\\x7f\\x00'"},
                    QuoteCase{"accentedWithControl", "\u00e9\x01", "$'\u00e9\\x01'"}),
    [](const auto &info) { return info.param.name; });

// The "./" goes inside the quotes, in either form. Quotes alone would not help, as the shell
// removes them before the program sees the dash.
TEST(ShellQuoting, QuoteNameKeepsALeadingDashFromBeingAnOption)
{
    EXPECT_EQ(ShellQuoting::quoteName("-rf"), "'./-rf'");
    EXPECT_EQ(ShellQuoting::quoteName("-"), "'./-'");
    EXPECT_EQ(ShellQuoting::quoteName("-a\nb"), "$'./-a\\nb'");
    EXPECT_EQ(ShellQuoting::quoteName("a-b"), "'a-b'");
}

TEST(ShellQuoting, AsciiControlIsBelowSpaceOrDel)
{
    EXPECT_FALSE(ShellQuoting::hasASCIIControl("plain text \u00e9"));
    // U+0085 and U+009F are control characters, but their UTF-8 bytes are all above 0x7f.
    EXPECT_FALSE(ShellQuoting::hasASCIIControl("\u0085\u009f"));
    // Without the s suffix the text would end at the NUL and the test would see only "a".
    EXPECT_TRUE(ShellQuoting::hasASCIIControl("a\0b"s));
    EXPECT_TRUE(ShellQuoting::hasASCIIControl("\x1f"));
    EXPECT_TRUE(ShellQuoting::hasASCIIControl("\x7f"));
    EXPECT_TRUE(ShellQuoting::hasASCIIControl("tab\there"));
}

// Hostile words through the real shells: the shell prints the word as one argument and runs nothing of it.
// Every word tries to create the file "ran" in the shell's folder.
struct HostileWord {
    const char *name;
    std::string word;
};

// No word holds a NUL byte, since a process argument cannot carry one. The names become part of
// test names, so they stay plain letters.
const HostileWord words[] = {
    {"plain", "plain"},
    {"empty", ""},
    {"spaces", "two words"},
    {"closesTheQuote", "'; touch ran; '"},
    {"commandSubstitution", "$(touch ran)"},
    {"backticks", "`touch ran`"},
    {"semicolon", "a; touch ran"},
    {"quotesAndAnd", "x' && touch ran && echo '"},
    {"escapedQuote", "\\'; touch ran #"},
    {"glob", "*"},
    {"tilde", "~"},
    {"expansionsAndHistory", "$HOME ${PATH} $((1+1)) !! !-1"},
    {"quotesAndBackslash", "\"double\" 'single' \\back"},
    {"option", "-rf"},
    {"unicode", "caf\u00e9 \u65e5\u672c \u0085"},
    {"lineFeedThenCommand", "a\nb; touch ran"},
    {"tabAndClosingQuote", "tab\there'; touch ran; '"},
    {"escapeSequence", "\x1b]52;c;?\x07"},
    {"otherControls", "\r\x01\x7f"},
    {"trailingLineFeed", "line\n"},
    {"quotedLineFeed", "'\n'"},
    {"hexQuoteText", "\\x27; touch ran; \\x27"},
};

class HostileWordTest : public testing::TestWithParam<std::tuple<std::string, HostileWord>> {};

// What `shell` prints for `printf '<%s>' <quoted>`, run in `folder`.
std::string printedBy(const std::string &shell, const std::string &quoted,
                      const std::filesystem::path &folder)
{
    // printf repeats its format for each argument, so a word that fell apart would print as
    // <a><b>. The brackets also make an empty word and a trailing line feed visible. The folder is
    // quoted plainly, so its path must not contain a single quote.
    const std::string script = "cd '" + folder.string() + "' && printf '<%s>' " + quoted;
    return test::runCommand({shell, "-c", script}).standardOutput;
}

// Whether `shell` reads ANSI-C quoted words ($'…'); Debian's dash 0.5.12 does not.
bool readsAnsiCQuotes(const std::string &shell)
{
    // \x41 is "A" only if the shell itself decodes it; printf's %s leaves backslashes alone.
    return test::runCommand({shell, "-c", "printf %s $'\\x41'"}).standardOutput == "A";
}

TEST_P(HostileWordTest, ShellReadsBackOneWordAndRunsNothing)
{
    const std::string &shell = std::get<0>(GetParam());
    const std::string &word = std::get<1>(GetParam()).word;
    if (!std::filesystem::exists(shell))
        GTEST_SKIP() << shell << " is not installed";
    const test::TempFolder folder;
    const std::string quoted = ShellQuoting::quote(word);
    const std::string printed = printedBy(shell, quoted, folder.path());
    // For a shell without $'…', substr drops the opening $' and the closing quote: $'a\nb' has 7
    // characters, and the 4 from index 2 are a\nb, printed after a "$". No bare quote can occur
    // inside, because it was written as \x27.
    if (!ShellQuoting::hasASCIIControl(word) || readsAnsiCQuotes(shell)) {
        EXPECT_EQ(printed, "<" + word + ">");
    } else {
        // Such a shell reads $'…' as "$" and one single-quoted word: mangled, but still one word.
        EXPECT_EQ(printed, "<$" + quoted.substr(2, quoted.size() - 3) + ">");
    }
    // Output alone cannot show that nothing ran, as touch prints nothing.
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

INSTANTIATE_TEST_SUITE_P(Shells, HostileWordTest,
                         testing::Combine(testing::Values("/bin/zsh", "/bin/sh"), testing::ValuesIn(words)),
                         [](const auto &info) {
                             // A path cannot be a test name because of its slashes. A third shell
                             // would need its own name here, or it would collide with "sh".
                             const std::string shell = std::get<0>(info.param) == "/bin/zsh" ? "zsh" : "sh";
                             return shell + "_" + std::get<1>(info.param).name;
                         });

} // namespace
} // namespace corvane
