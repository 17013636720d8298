/*
 * Pins how a typed line is sorted into one of four actions: change the pane's folder, run it in
 * the shell, refuse it, or do nothing. A table of lines goes through parse with a fake folder
 * lookup, so no real file system is involved. Separate tests cover the two helpers, isQuotedWord
 * and resolve. Expected paths all follow from the pane at /a/b and the home at /Users/u.
 */
#include "TransferCore/CommandLine/CommandLineInput.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace corvane::commandline {

// Readable failures: each action as its case and text.
void PrintTo(const ChangeDirectory &action, std::ostream *out)
{
    *out << "changeDirectory(" << action.path << ")";
}
// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of the action types.
void PrintTo(const Run &action, std::ostream *out)
{
    *out << "run(" << action.line << ")";
}
void PrintTo(const Refused &action, std::ostream *out)
{
    *out << "refused(" << action.message << ")";
}
void PrintTo(const Nothing &, std::ostream *out)
{
    *out << "nothing";
}

} // namespace corvane::commandline

namespace corvane {
namespace {

using commandline::ChangeDirectory;
using commandline::Nothing;
using commandline::Refused;
using commandline::Run;

// The pane shows /a/b; the home folder is /Users/u. These folders exist:
const std::set<std::string> folders = {"/",    "/Users", "/Users/u", "/Users/u/Documents",
                                       "/a",   "/a/b",   "/a/b/sub", "/a/b/My Files",
                                       "/usr", "/a/b/-", "/a/b/~u"};

// The lookup compares whole strings, so a path counts as a folder only once it is fully resolved:
// "../" from /a/b succeeds only if it is asked for as "/a".
CommandLineAction parsed(const std::string &line)
{
    return CommandLineInput::parse(line, "/a/b", "/Users/u",
                                   [](const std::string &path) { return folders.contains(path); });
}

struct ParseCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    std::string name;
    std::string line;
    CommandLineAction action;
};

class CommandLineParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, ClassifiesTheLine)
{
    EXPECT_EQ(parsed(GetParam().line), GetParam().action);
}

// The expected line is the typed one, unchanged, as the shell must get its blanks and quotes as
// they were.
CommandLineAction runs(const std::string &line)
{
    return Run{line};
}

// After "cd " a plain or quoted word is resolved and looked up, and a missing folder is refused.
// Words with an unquoted space, "$", "*" or ";" go to the shell instead. Without cd, a path form
// such as "/usr" or "../" changes folder only if it exists, else it runs; bare "..", "." and "sub"
// run as commands. A tab after cd or capital letters also mean the shell.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineParseTest,
    testing::Values(ParseCase{"spacesOnly", "   ", Nothing{}},
                    ParseCase{"tabsAndIdeographicSpace", "\t\u3000 ", Nothing{}},
                    ParseCase{"cdAlone", "cd", ChangeDirectory{"/Users/u"}},
                    ParseCase{"cdHomeRelative", "cd ~/Documents", ChangeDirectory{"/Users/u/Documents"}},
                    ParseCase{"cdParent", "cd ..", ChangeDirectory{"/a"}},
                    ParseCase{"cdSubfolder", "  cd   sub  ", ChangeDirectory{"/a/b/sub"}},
                    ParseCase{"cdSingleQuoted", "cd 'My Files'", ChangeDirectory{"/a/b/My Files"}},
                    ParseCase{"cdDoubleQuoted", "cd \"My Files\"", ChangeDirectory{"/a/b/My Files"}},
                    ParseCase{"cdUnquotedSpace", "cd My Files", runs("cd My Files")},
                    ParseCase{"cdVariable", "cd $HOME", runs("cd $HOME")},
                    ParseCase{"cdPattern", "cd *", runs("cd *")},
                    ParseCase{"cdSecondCommand", "cd a;ls", runs("cd a;ls")},
                    ParseCase{"cdMissing", "cd nowhere", Refused{"nowhere is not a folder."}},
                    ParseCase{"cdQuotedMissing", "cd 'nowhere'", Refused{"nowhere is not a folder."}},
                    ParseCase{"cdDashIsAName", "cd -", ChangeDirectory{"/a/b/-"}},
                    ParseCase{"cdOtherUsersHomeIsAName", "cd ~u", ChangeDirectory{"/a/b/~u"}},
                    ParseCase{"cdOtherUsersHomeMissing", "cd ~root", Refused{"~root is not a folder."}},
                    ParseCase{"cdThirdQuoteIsNoQuotedWord", "cd 'a'b'", Refused{"'a'b' is not a folder."}},
                    ParseCase{"cdFollowedByTab", "cd\tsub", runs("cd\tsub")},
                    ParseCase{"cdInCapitals", "CD sub", runs("CD sub")},
                    ParseCase{"absoluteFolder", "/usr", ChangeDirectory{"/usr"}},
                    ParseCase{"absoluteProgram", "/bin/ls", runs("/bin/ls")},
                    ParseCase{"absoluteWithPattern", "/usr/*", runs("/usr/*")},
                    ParseCase{"quotedAbsolute", "'/a/b/My Files'", ChangeDirectory{"/a/b/My Files"}},
                    ParseCase{"quotedAbsoluteMissing", "\"/a/b/x;y\"", runs("\"/a/b/x;y\"")},
                    ParseCase{"twoDots", "..", runs("..")},
                    ParseCase{"twoDotsAndSlash", "../", ChangeDirectory{"/a"}},
                    ParseCase{"dotSlashWithDotSegments", "./sub/../sub/.", ChangeDirectory{"/a/b/sub"}},
                    ParseCase{"tilde", "~", ChangeDirectory{"/Users/u"}},
                    ParseCase{"aboveTheRoot", "/../..", ChangeDirectory{"/"}},
                    ParseCase{"oneDot", ".", runs(".")}, ParseCase{"folderNameAlone", "sub", runs("sub")},
                    ParseCase{"blanksKeptForTheShell", "  ls  ", runs("  ls  ")}),
    [](const auto &info) { return info.param.name; });

TEST(CommandLineInput, CdAloneRefusesAMissingHome)
{
    // The lookup denies every folder, so even the home folder has to be looked up before the
    // change.
    const CommandLineAction action =
        CommandLineInput::parse("cd", "/a/b", "/Users/gone", [](const std::string &) { return false; });
    EXPECT_EQ(action, CommandLineAction(Refused{"/Users/gone is not a folder."}));
}

TEST(CommandLineInput, QuotedWordHasTwoEqualQuotesAndNoThird)
{
    // Blanks around the word do not count, and an empty pair of quotes is still a quoted word.
    for (const char *quoted : {"'a b'", "\"x\"", "''", "  'x'\t", "'caf\u00e9'"})
        EXPECT_TRUE(CommandLineInput::isQuotedWord(quoted)) << quoted;
    // In the last case the combining accent U+0301 attaches to the opening quote, which then no
    // longer counts as a plain quote.
    for (const char *other : {"'a'b'", "'", "'x\"", "x", "", "'x' y", "'\u0301x'"})
        EXPECT_FALSE(CommandLineInput::isQuotedWord(other)) << other;
}

// "~" expands only alone or before a slash, so "~u/x" is an ordinary name below the current
// folder. Empty text gives the current folder itself, and doubled or trailing slashes vanish.
TEST(CommandLineInput, ResolveExpandsHomeAndDotSegments)
{
    EXPECT_EQ(CommandLineInput::resolve("~", "/a/b", "/Users/u"), "/Users/u");
    EXPECT_EQ(CommandLineInput::resolve("~/x/", "/a/b", "/Users/u"), "/Users/u/x");
    EXPECT_EQ(CommandLineInput::resolve("~u/x", "/a/b", "/Users/u"), "/a/b/~u/x");
    EXPECT_EQ(CommandLineInput::resolve("x/./y/../z", "/a/b", "/Users/u"), "/a/b/x/z");
    EXPECT_EQ(CommandLineInput::resolve("", "/a/b", "/Users/u"), "/a/b");
    EXPECT_EQ(CommandLineInput::resolve("/x//y", "/a/b", "/Users/u"), "/x/y");
}

} // namespace
} // namespace corvane
