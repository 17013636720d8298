/*
 * Drives the command-line model through real shells and checks its state, captured output, history
 * and text field. Most run tests go through a fixture that supplies a folder, a settings file and
 * waits for the end of a command. They repeat for each shell found on the system, because run()
 * returns at once and the result arrives later through the event loop. The remaining tests call
 * the model directly, without a shell.
 */
#include "Corvane/CommandLine/CommandLineModel.h"

#include "tests/Corvane/CommandLine/CommandLineTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

using test::CommandLineFixture;

// Every shell the command line may be given: the system's login shell where installed, and /bin/sh.
std::vector<std::string> shells()
{
    std::vector<std::string> found;
    for (const char *shell : {"/bin/zsh", "/bin/sh"})
        if (std::filesystem::exists(shell))
            found.emplace_back(shell);
    // A shell that is not installed is left out, so no test is created for it.
    return found;
}

class CommandLineRun : public ::testing::TestWithParam<std::string> {
protected:
    CommandLineRun() : fixture(GetParam()) {}
    CommandLineFixture fixture;
    CommandLineModel &model() { return fixture.model(); }
};

TEST_P(CommandLineRun, RunsThroughRunningToFinishedWithTheStatusAndOutput)
{
    int finishes = 0;
    // Writes to both streams and ends with 3, so one run shows the merged output and the exit
    // status.
    model().run(QStringLiteral("printf 'out\\n'; printf 'err\\n' >&2; exit 3"), fixture.folderPath(),
                [&finishes] { ++finishes; });
    // Checked before the event loop has turned: the model reports a running command as soon as
    // run() returns, with no status yet.
    EXPECT_TRUE(model().isRunning());
    EXPECT_EQ(model().lastLine(), QStringLiteral("printf 'out\\n'; printf 'err\\n' >&2; exit 3"));
    EXPECT_FALSE(model().lastStatus());

    ASSERT_TRUE(fixture.waitForEnd());
    EXPECT_EQ(model().output(), QStringLiteral("out\nerr\n"));
    EXPECT_EQ(model().lastStatus(), 3);
    EXPECT_FALSE(model().wasStopped());
    EXPECT_FALSE(model().failure());
    EXPECT_EQ(finishes, 1);

    // The next run resets the result of the last one.
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("true")));
    EXPECT_EQ(model().lastStatus(), 0);
    EXPECT_TRUE(model().output().isEmpty());
    EXPECT_EQ(model().lastLine(), QStringLiteral("true"));

    model().closeOutput();
    EXPECT_FALSE(model().lastLine());
    EXPECT_FALSE(model().lastStatus());
}

TEST_P(CommandLineRun, StopEndsTheCommandAsStoppedAndRunIsIgnoredMeanwhile)
{
    model().run(QStringLiteral("printf 'begun\\n'; sleep 30"), fixture.folderPath());
    // Waits for the first output, so that stop() meets a command already under way. The sleep of
    // 30 seconds outlasts the waits, so the command can't finish by itself first.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !model().output().isEmpty(); }, 10000));

    // Both calls must do nothing while a command runs: the line and output checked below are still
    // those of the first one.
    model().run(QStringLiteral("echo other"), fixture.folderPath());
    model().closeOutput();
    EXPECT_EQ(model().lastLine(), QStringLiteral("printf 'begun\\n'; sleep 30"));
    EXPECT_EQ(model().output(), QStringLiteral("begun\n"));

    model().stop();
    EXPECT_TRUE(model().isRunning()); // until the stopped shell has ended
    ASSERT_TRUE(fixture.waitForEnd(10000));
    EXPECT_TRUE(model().wasStopped());
    EXPECT_EQ(model().output(), QStringLiteral("begun\n"));
}

TEST_P(CommandLineRun, AFolderThatIsGoneFailsToStartWithoutAStatus)
{
    int finishes = 0;
    // The folder does not exist, so no shell status can come back. The model gives a failure text
    // instead and still calls the finish callback once.
    model().run(QStringLiteral("ls"), fixture.folderPath() + QStringLiteral("/gone"),
                [&finishes] { ++finishes; });
    ASSERT_TRUE(fixture.waitForEnd());
    ASSERT_TRUE(model().failure());
    EXPECT_FALSE(model().failure()->isEmpty());
    EXPECT_FALSE(model().lastStatus());
    EXPECT_EQ(finishes, 1);
}

TEST_P(CommandLineRun, KeepsExactlyTheLastOutputBytesAndSaysSo)
{
    // 300,000 bytes of numbered lines, so a wrong cut shows as wrong text.
    std::string content;
    for (int line = 0; content.size() < 300000; ++line)
        content += std::to_string(line) + " é\n";
    // Cuts to the exact size, which may fall inside a line or a character.
    content.resize(300000);
    // The temporary stream closes at the end of this statement, so the file is complete before cat
    // reads it.
    std::ofstream(fixture.folder / "big") << content;

    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("cat big")));
    EXPECT_TRUE(model().outputWasTrimmed());
    // outputLimit must stay below the 300,000 bytes written, or nothing is trimmed and the
    // unsigned subtraction wraps. Both sides decode the same bytes, so a character split by the
    // cut looks the same in each.
    const std::string kept = content.substr(content.size() - CommandLineModel::outputLimit);
    EXPECT_EQ(model().output(), QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size())));

    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("echo small")));
    EXPECT_FALSE(model().outputWasTrimmed());
}

TEST_P(CommandLineRun, ColourSequencesGoOtherEscapesStay)
{
    ASSERT_TRUE(fixture.runToEnd(
        QStringLiteral("printf '\\033[1;31mred\\033[0m \\033]0;t\\007 a\\rb\\bc\\033[?25l'")));
    // Sequences that begin with ESC [ are removed, including the one for the cursor, which sets no
    // colour. The title sequence, the carriage return and the backspace stay in the text.
    EXPECT_EQ(model().output(), QStringLiteral("red \x1b]0;t\x07 a\rb\bc"));
}

TEST_P(CommandLineRun, RecordsEveryRunInTheSettingsFile)
{
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("echo one")));
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral(" echo secret")));
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("echo two")));
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("echo one")));
    const auto file = fixture.settingsFile();
    // Entries run from oldest to newest. The line with a leading space is not stored, and
    // repeating "echo one" moves it to the end: one, two becomes two, one.
    EXPECT_EQ(file.value("commandLine.history", nlohmann::json()),
              nlohmann::json::array({"echo two", "echo one"}));
    // Lines can hold secrets: the file is the owner's alone.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(fixture.folder / "settings.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Uses the file name, such as "zsh", because a test name can't contain the slashes of the path.
INSTANTIATE_TEST_SUITE_P(Shells, CommandLineRun, ::testing::ValuesIn(shells()), [](const auto &info) {
    return std::filesystem::path(info.param).filename().string();
});

TEST(CommandLineOutput, DecodesTheWholeBufferOnEveryChunk)
{
    CommandLineFixture fixture;
    auto &model = fixture.model();
    // Ends halfway through a character: 0xC3 is the first of the two bytes of é. It shows as a
    // replacement character until 0xA9 arrives, which works because bytes are kept and decoded
    // afresh. The later 0xFF can't become valid and stays replaced.
    model.appendOutput(QByteArray("caf\xc3", 4));
    EXPECT_EQ(model.output(), QStringLiteral("caf\uFFFD"));
    model.appendOutput(QByteArray("\xa9 \xff", 3));
    EXPECT_EQ(model.output(), QStringLiteral("café \uFFFD"));

    // A character cut at the front by the limit shows as one replacement character.
    model.appendOutput(QByteArray(CommandLineModel::outputLimit - 2, 'x') + QByteArray("\xc3\xa9"));
    EXPECT_TRUE(model.outputWasTrimmed());
    // The last chunk alone fills the limit, so the seven earlier bytes are dropped. Its limit - 2
    // letters and the two-byte é make limit - 1 characters.
    EXPECT_EQ(model.output().size(), CommandLineModel::outputLimit - 1);
    EXPECT_TRUE(model.output().endsWith(QStringLiteral("xxé")));
}

// The field's text before the insert, the word inserted and the text expected after it.
struct InsertRow {
    const char *name;
    QString field;
    QString word;
    QString expected;
};

class CommandLineInsert : public ::testing::TestWithParam<InsertRow> {};

TEST_P(CommandLineInsert, SpacesTheWordAndAsksForTheFocus)
{
    CommandLineFixture fixture;
    auto &model = fixture.model();
    model.setText(GetParam().field);
    QSignalSpy focus(&model, &CommandLineModel::focusRequestChanged);
    model.insertText(GetParam().word);
    EXPECT_EQ(model.text(), GetParam().expected);
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(model.focusRequest(), 1);
    EXPECT_TRUE(model.wantsFocusOnAppear());
}

// A space goes before the word only if the field has text that doesn't already end in one, and one
// always follows it. The quotes in 'a b' are part of the word given.
INSTANTIATE_TEST_SUITE_P(Fields, CommandLineInsert,
                         ::testing::Values(InsertRow{"AfterText", "ls", "'a b'", "ls 'a b' "},
                                           InsertRow{"IntoEmpty", "", "name", "name "},
                                           InsertRow{"AfterSpace", "ls ", "name", "ls name "}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLineHistoryStore, BrowsesTheStoredEntriesAndClearingRemovesTheKey)
{
    CommandLineFixture fixture;
    nlohmann::json entries = nlohmann::json::array();
    for (int index = 0; index < 200; ++index)
        entries.push_back("echo " + std::to_string(index));
    // Stored before the test takes the model from the fixture.
    fixture.settings().set(CommandLineKeys::history, entries);

    auto &model = fixture.model();
    model.setText(QStringLiteral("draft"));
    for (int step = 0; step < 200; ++step)
        model.previousFromHistory();
    EXPECT_EQ(model.text(), QStringLiteral("echo 0"));
    // A step beyond the oldest entry must not be counted. If it were, the 200 steps forward would
    // end at "echo 199" and not at the draft.
    model.previousFromHistory();
    EXPECT_EQ(model.text(), QStringLiteral("echo 0"));
    for (int step = 0; step < 200; ++step)
        model.nextFromHistory();
    EXPECT_EQ(model.text(), QStringLiteral("draft"));

    model.clearHistory();
    EXPECT_TRUE(model.history().entries().empty());
    // The key itself must go, not just its entries.
    EXPECT_FALSE(fixture.settingsFile().contains("commandLine.history"));
}

TEST(CommandLineHistoryStore, AMalformedStoredHistoryStartsEmpty)
{
    CommandLineFixture fixture;
    // One element that is not a string discards the whole list, including the valid "ls".
    fixture.settings().set(CommandLineKeys::history, nlohmann::json::array({"ls", 3}));
    EXPECT_TRUE(fixture.model().history().entries().empty());
}

} // namespace
} // namespace corvane
