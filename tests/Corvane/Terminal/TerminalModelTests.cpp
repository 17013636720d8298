// The terminal session model with a scripted shell and a held opener: opening, output before and after the
// view, sizes, input, titles and closing at every stage.

#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalView.h"

#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Terminal/TerminalTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::bytesOf;
using test::HeldOpener;
using test::ScriptedShell;
using test::shownText;
using Status = TerminalModel::Status;

using test::terminalProfile;

// HeldOpener keeps the request made by start() until answer() is called, so a test can resize,
// close or destroy the model in between. settled_ finishes when the model has dealt with the
// answer, whether that was a shell or a refusal. Shell output arrives through the event loop,
// while receive() feeds the model directly.
class TerminalModelTest : public testing::Test {
protected:
    // Starts the model and hands it `shell_` (open).
    void open()
    {
        settled_ = model_->start(opener_.opener());
        opener_.answer(shell_);
        // The answer takes effect through the event loop, so the status is read after this wait. A
        // failed assertion here leaves open() alone; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled_.isFinished(); }, 5000));
        ASSERT_EQ(model_->status().kind, Status::Kind::open);
    }

    // Declared first, so it exists before the Qt objects below and outlives them.
    test::TestApplication application_;
    // Held by pointer so that a test can destroy the model while an opening is still pending.
    std::unique_ptr<TerminalModel> model_ = std::make_unique<TerminalModel>(terminalProfile());
    HeldOpener opener_;
    // Shared with the model, so a test can still ask the shell whether it was closed after the
    // model has let go of it.
    std::shared_ptr<ScriptedShell> shell_ = std::make_shared<ScriptedShell>();
    QFuture<void> settled_;
};

TEST_F(TerminalModelTest, StartsConnectingAtTheDefaultSizeTitledWithTheServer)
{
    EXPECT_EQ(model_->status(), (Status{Status::Kind::connecting, std::nullopt}));
    EXPECT_EQ(model_->title(), "Build host");
    settled_ = model_->start(opener_.opener());
    // The size is asked for within start() itself: columns first, then rows.
    EXPECT_EQ(opener_.askedSize, std::make_pair(100, 30));
    EXPECT_FALSE(settled_.isFinished());
    EXPECT_EQ(model_->status().kind, Status::Kind::connecting);
    opener_.answer(shell_);
}

struct Opening {
    const char *name;
    bool shell;
    std::optional<QString> message;
    Status expected;
};

class TerminalOpeningTest : public TerminalModelTest, public testing::WithParamInterface<Opening> {};

TEST_P(TerminalOpeningTest, SettlesAsTheOpenerAnswers)
{
    // A new model is already connecting, so start() reports no change. The single signal expected
    // below is the move to open or closed.
    QSignalSpy changes(model_.get(), &TerminalModel::statusChanged);
    settled_ = model_->start(opener_.opener());
    // A null shell means that the opening failed. When no message comes with it, the model
    // supplies its own text, as the last case expects.
    opener_.answer(GetParam().shell ? shell_ : nullptr, GetParam().message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled_.isFinished(); }, 5000));
    EXPECT_EQ(model_->status(), GetParam().expected);
    EXPECT_EQ(model_->hasShell(), GetParam().shell);
    EXPECT_EQ(changes.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalOpeningTest,
    testing::Values(Opening{"Shell", true, std::nullopt, Status{Status::Kind::open, std::nullopt}},
                    Opening{"NoShellWithReason", false, QStringLiteral("Build host: could not sign in."),
                            Status::closed(QStringLiteral("Build host: could not sign in."))},
                    Opening{"NoShellNoReason", false, std::nullopt,
                            Status::closed(QStringLiteral("Could not open a terminal."))}),
    [](const testing::TestParamInfo<Opening> &info) { return std::string(info.param.name); });

TEST_F(TerminalModelTest, OutputBeforeTheViewIsShownWhenItAttaches)
{
    open();
    shell_->write("hello\r\n");
    shell_->write("\x1b[31mworld\x1b[0m");
    // Early output is kept as raw bytes, colour sequences included; they are interpreted when a
    // view takes them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->early().endsWith("world\x1b[0m"); }, 5000));

    TerminalView view;
    model_->setView(&view);
    // Attaching hands the kept bytes over and empties the store. Later output goes straight to the
    // view, which the second check of early() confirms.
    EXPECT_TRUE(model_->early().isEmpty());
    EXPECT_EQ(shownText(view), "hello\nworld");

    shell_->write("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(view) == "hello\nworld!"; }, 5000));
    EXPECT_TRUE(model_->early().isEmpty());
}

TEST_F(TerminalModelTest, EarlyOutputKeepsOnlyTheNewestMebibyte)
{
    std::string output;
    // Numbered lines make every stretch of the output different, so a cut that is off by one byte
    // shows. The total has to exceed earlyLimit, or the unsigned subtraction in the last check
    // would wrap round.
    for (int index = 0; output.size() < 1'500'000; ++index)
        output += std::to_string(index) + "\r\n";
    // Delivers 23 pieces of up to 65,536 bytes, so the limit is crossed part of the way through
    // and trimming has to go on with later pieces. substr shortens the last one.
    for (std::size_t at = 0; at < output.size(); at += 65'536)
        model_->receive(bytesOf(output.substr(at, 65'536)));
    ASSERT_EQ(model_->early().size(), TerminalModel::earlyLimit);
    EXPECT_EQ(model_->early().toStdString(), output.substr(output.size() - TerminalModel::earlyLimit));
}

TEST_F(TerminalModelTest, OutputPassesTheSessionsFilterAcrossChunks)
{
    TerminalView view;
    model_->setView(&view);
    // The colour sequence "\x1b[31m" is cut after the 3, so its beginning has to be kept until the
    // next chunk completes it. That chunk also carries an enquiry byte and a clipboard sequence,
    // neither of which may appear as text.
    model_->receive(bytesOf("a\x1b[3"));
    model_->receive(bytesOf("1mb\x05\x1b]52;c;aGk=\x07"));
    model_->receive(bytesOf("\x1b[?2004h"));
    EXPECT_EQ(shownText(view), "ab");
    const TerminalScreen::Line line = view.screen().line(view.screen().screenTop());
    // Cell 1 is the "b". An indexed colour there shows that the split sequence took effect and was
    // not merely swallowed.
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&line[1].foreground));
    EXPECT_TRUE(model_->bracketedPaste());
}

TEST_F(TerminalModelTest, SizeIsKeptWithoutAShellAndTheLatestGoesToTheShellThatArrives)
{
    settled_ = model_->start(opener_.opener());
    model_->resize(120, 40);
    EXPECT_EQ(model_->columns(), 120);
    EXPECT_EQ(model_->rows(), 40);
    opener_.answer(shell_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled_.isFinished(); }, 5000));
    // One entry: the size set while waiting is passed on when the shell arrives, before settled_
    // finishes.
    EXPECT_EQ(shell_->sizes(), (std::vector<std::pair<int, int>>{{120, 40}}))
        << "the shell opened at 100 by 30 is told the view's size";

    // A repeated size is passed on again, not filtered out, hence the two equal entries in the
    // list below.
    model_->resize(120, 40);
    model_->resize(80, 24);
    EXPECT_EQ(shell_->sizes(), (std::vector<std::pair<int, int>>{{120, 40}, {120, 40}, {80, 24}}));
}

TEST_F(TerminalModelTest, InputIsDroppedWithoutAShellAndSentInOrderWithOne)
{
    // Sent before there is a shell. It is not queued, so it must be missing from what the shell
    // receives later.
    model_->send(bytesOf("lost"));
    open();
    model_->send(bytesOf("ls"));
    // Empty input does not reach the shell, so the list below has two entries and not three.
    model_->send(bytesOf(""));
    model_->send(bytesOf("\r"));
    EXPECT_EQ(shell_->sent(), (std::vector<std::string>{"ls", "\r"}));
}

TEST_F(TerminalModelTest, EndOfOutputClosesWithoutAMessage)
{
    open();
    TerminalView view;
    model_->setView(&view);
    shell_->write("logout\r\n");
    shell_->end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->status().isClosed(); }, 5000));
    // A normal end carries no message, unlike an opening that failed.
    EXPECT_EQ(model_->status(), Status::closed());
    EXPECT_EQ(shownText(view), "logout") << "the output before the end is shown";
}

TEST_F(TerminalModelTest, ClosingAnOpenSessionClosesTheShellAndShowsNothingMore)
{
    open();
    TerminalView view;
    model_->setView(&view);
    // Everything below is checked without a wait, so close() has to finish its work before it
    // returns.
    model_->close();
    EXPECT_TRUE(shell_->closed());
    EXPECT_FALSE(model_->hasShell());
    EXPECT_EQ(model_->status(), Status::closed());
    model_->send(bytesOf("late"));
    EXPECT_TRUE(shell_->sent().empty());
}

TEST_F(TerminalModelTest, AShellThatArrivesAfterClosingIsClosedAtOnce)
{
    settled_ = model_->start(opener_.opener());
    model_->close();
    EXPECT_EQ(model_->status(), Status::closed());
    opener_.answer(shell_);
    // The model stays closed, so no status change marks the late arrival; the shell itself is
    // asked instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell_->closed(); }, 5000));
    EXPECT_FALSE(model_->hasShell());
    EXPECT_EQ(model_->status(), Status::closed()) << "closed stays closed";
}

TEST_F(TerminalModelTest, AShellThatArrivesAfterTheModelWentIsClosedAtOnce)
{
    settled_ = model_->start(opener_.opener());
    // The opening is still pending when the model goes, so the code that handles the answer must
    // close the shell without touching the model.
    model_.reset();
    opener_.answer(shell_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell_->closed(); }, 5000));
}

struct TitleCase {
    const char *name;
    QString reported;
    QString expected;
};

class TerminalTitleTest : public TerminalModelTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(TerminalTitleTest, IsTheServerNameAndTheCleanedTitle)
{
    model_->setTitle(GetParam().reported);
    EXPECT_EQ(model_->title(), GetParam().expected);
}

// The "ControlsRemoved" literal is split after \x7f because the following "c" is a hexadecimal
// digit and would join the escape. The limit counts whole characters, not UTF-16 units: 130 emoji
// take 260 units and are cut to 120 emoji, or 240 units. A title with nothing left after cleaning
// also loses the dash, leaving the server's name.
INSTANTIATE_TEST_SUITE_P(
    Titles, TerminalTitleTest,
    testing::Values(
        TitleCase{"Plain", QStringLiteral("user@host: ~"), QStringLiteral("Build host \u2014 user@host: ~")},
        TitleCase{"ControlsRemoved",
                  QStringLiteral("a\tb\x7f"
                                 "c\u0085d"),
                  QStringLiteral("Build host \u2014 abcd")},
        TitleCase{"FormatCharactersRemoved", QStringLiteral("safe\u202Etxt.exe\u200B"),
                  QStringLiteral("Build host \u2014 safetxt.exe")},
        TitleCase{"CutTo120Scalars", QString(200, QLatin1Char('x')),
                  QStringLiteral("Build host \u2014 ") + QString(120, QLatin1Char('x'))},
        TitleCase{"WideScalarsCountOnce", QString::fromUcs4(std::u32string(130, U'\U0001F600').c_str(), 130),
                  QStringLiteral("Build host \u2014 ") +
                      QString::fromUcs4(std::u32string(120, U'\U0001F600').c_str(), 120)},
        TitleCase{"EmptyIsTheNameAlone", QString(), QStringLiteral("Build host")},
        TitleCase{"OnlyControlsIsTheNameAlone", QStringLiteral("\x1b\x07"), QStringLiteral("Build host")}),
    [](const testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
