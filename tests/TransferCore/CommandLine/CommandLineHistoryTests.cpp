/*
 * Exercises the command line's history: recording, the size limit, and browsing with previous and
 * next. Entries run oldest to newest. The first previous call saves the typed text as a draft, and
 * next walks back towards it.
 */
#include "TransferCore/CommandLine/CommandLineHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Entries = std::vector<std::string>;

Entries numbered(int count)
{
    Entries entries;
    for (int i = 0; i < count; ++i)
        entries.push_back("command " + std::to_string(i));
    return entries;
}

TEST(CommandLineHistory, RecordKeepsEachLineOnceNewestLast)
{
    CommandLineHistory history;
    // The second "ls" and "pwd" replace the earlier ones at the end, "\tmake test  " is trimmed,
    // and blank lines or those starting with a space are left out.
    for (const char *line : {"ls", "pwd", "ls", "\tmake test  ", " secret --token x", "   ", "\t", "pwd"})
        history.record(line);
    EXPECT_EQ(history.entries(), (Entries{"ls", "make test", "pwd"}));
}

TEST(CommandLineHistory, LeftOutLineStillEndsBrowsing)
{
    CommandLineHistory history(Entries{"a", "b"});
    // Starts browsing, so that the comparison with a fresh history can show it has ended.
    history.previous("typed");
    history.record(" hidden");
    EXPECT_EQ(history, CommandLineHistory(Entries{"a", "b"}));
}

TEST(CommandLineHistory, KeepsTheNewest200)
{
    // The entries are "command 0" to "command 199", so one more pushes out "command 0".
    CommandLineHistory history(numbered(200));
    history.record("newest");
    ASSERT_EQ(history.entries().size(), CommandLineHistory::limit);
    EXPECT_EQ(history.entries().front(), "command 1");
    EXPECT_EQ(history.entries().back(), "newest");

    // The constructor applies the limit too: of 250 entries the first 50 go.
    const Entries stored = numbered(250);
    const CommandLineHistory restored(stored);
    EXPECT_EQ(restored.entries(), Entries(stored.begin() + 50, stored.end()));
}

TEST(CommandLineHistory, BrowsesBackToTheOldestAndForwardToTheDraft)
{
    CommandLineHistory history(Entries{"a", "b", "c"});
    std::vector<std::optional<std::string>> shown;
    // Four steps over three entries: the last repeats "a", and only the first call's "x" becomes
    // the draft.
    for (int i = 0; i < 4; ++i)
        shown.push_back(history.previous(i == 0 ? "x" : "ignored"));
    for (int i = 0; i < 4; ++i)
        shown.push_back(history.next());
    using Shown = std::optional<std::string>;
    EXPECT_EQ(shown, (std::vector<Shown>{"c", "b", "a", "a", "b", "c", "x", std::nullopt}));
    EXPECT_EQ(history.position(), std::nullopt);
}

TEST(CommandLineHistory, EditingWhileBrowsingKeepsPositionAndDraft)
{
    CommandLineHistory history(Entries{"a", "b", "c"});
    EXPECT_EQ(history.previous("typed"), "c");
    // The edited text is dropped, so going forward shows the recorded "c" again.
    EXPECT_EQ(history.previous("c, edited"), "b");
    EXPECT_EQ(history.draft(), "typed");
    EXPECT_EQ(history.next(), "c");
    EXPECT_EQ(history.next(), "typed");
}

TEST(CommandLineHistory, EmptyHistoryShowsNothing)
{
    CommandLineHistory history;
    EXPECT_EQ(history.previous("typed"), std::nullopt);
    EXPECT_EQ(history.draft(), "");
    EXPECT_EQ(history.next(), std::nullopt);
}

TEST(CommandLineHistory, ClearEmptiesAndEndsBrowsing)
{
    CommandLineHistory history(Entries{"a"});
    history.previous("typed");
    history.clear();
    EXPECT_EQ(history, CommandLineHistory());
}

} // namespace
} // namespace corvane
