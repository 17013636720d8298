// The terminal view and its screen, headless: what keys send, scrollback, links, selection and find, wide
// characters and colours from real programs on a local pseudo-terminal, and pasting through the window.

#include "Corvane/Terminal/TerminalLinks.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalView.h"
#include "Corvane/Terminal/TerminalWindow.h"
#include "LocalFS/LocalTerminalShell.h"

#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Terminal/TerminalTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::bytesOf;
using test::shownText;

// Drives the terminal view without a server, in widening circles. The basic fixture feeds program
// output straight into the view and gathers whatever the view wants to send in one buffer, so keys
// and replies are checked as plain bytes. Later fixtures put a session model behind the view with
// a real local process, then a whole window over a scripted shell that records its input. The last
// tests check which link addresses may be opened and need no widget. Sizes depend on the font's
// cells, so expectations are worked out from the view's own rows and columns.
class TerminalViewTest : public testing::Test {
protected:
    TerminalViewTest()
    {
        view_.resize(800, 400);
        view_.show();
        QObject::connect(&view_, &TerminalView::bytesToSend,
                         [this](const QByteArray &bytes) { sent_ += bytes; });
    }

    // The span given to the view points into the caller's string and is good only for the length
    // of this call.
    void feed(const std::string &bytes) { view_.feed(bytesOf(bytes)); }

    // Declared first because a widget needs the application object to exist before it and to
    // outlive it.
    test::TestApplication application_;
    TerminalView view_;
    QByteArray sent_;
};

// One key press as Qt would report it and the exact bytes the program should receive. The text is
// what Qt attaches to the event, which can differ from what is sent; an empty expectation means
// that nothing is sent.
struct KeyCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    QByteArray expected;
};

class TerminalKeyTest : public TerminalViewTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(TerminalKeyTest, SendsWhatATerminalSends)
{
    // Built by hand so that the event carries the text from the table. sendEvent delivers it
    // before returning, so the bytes can be checked at once.
    QKeyEvent press(QEvent::KeyPress, GetParam().key, GetParam().modifiers, GetParam().text);
    QApplication::sendEvent(&view_, &press);
    EXPECT_EQ(sent_.toStdString(), GetParam().expected.toStdString());
}

// Some rows show where the event's text must not be passed on: Backspace carries "\b" but sends
// 0x7f, and Ctrl+Shift+C carries "\x03" but sends nothing, because it copies. In "\x1b[1;5C" the 5
// is the modifier number, 1 plus 4 for Ctrl. Alt puts an escape before the character, and accented
// letters leave as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKeyTest,
    testing::Values(KeyCase{"Letter", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), "a"},
                    KeyCase{"ShiftedLetter", Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), "A"},
                    KeyCase{"Accented", Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"), "\xc3\xa9"},
                    KeyCase{"Return", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), "\r"},
                    KeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), "\t"},
                    KeyCase{"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier, QString(), "\x1b[Z"},
                    KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), "\x7f"},
                    KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), "\x1b"},
                    KeyCase{"ArrowUp", Qt::Key_Up, Qt::NoModifier, QString(), "\x1b[A"},
                    KeyCase{"CtrlArrowRight", Qt::Key_Right, Qt::ControlModifier, QString(), "\x1b[1;5C"},
                    KeyCase{"F1", Qt::Key_F1, Qt::NoModifier, QString(), "\x1bOP"},
                    KeyCase{"Delete", Qt::Key_Delete, Qt::NoModifier, QString(), "\x1b[3~"},
                    KeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), "\x03"},
                    KeyCase{"CtrlD", Qt::Key_D, Qt::ControlModifier, QStringLiteral("\x04"), "\x04"},
                    KeyCase{"CtrlBracket", Qt::Key_BracketLeft, Qt::ControlModifier, QStringLiteral("\x1b"),
                            "\x1b"},
                    KeyCase{"AltX", Qt::Key_X, Qt::AltModifier, QStringLiteral("x"), "\x1bx"},
                    KeyCase{"CtrlShiftCIsCopy", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier,
                            QStringLiteral("\x03"), ""},
                    KeyCase{"SuperAloneSendsNothing", Qt::Key_Super_L, Qt::MetaModifier, QString(), ""}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST_F(TerminalViewTest, ApplicationCursorKeysFollowTheProgram)
{
    // Turns on application cursor mode, in which Up is sent as ESC O A instead of the ESC [ A
    // expected in the key table.
    feed("\x1b[?1h");
    QTest::keyClick(&view_, Qt::Key_Up);
    EXPECT_EQ(sent_.toStdString(), "\x1bOA");
}

TEST_F(TerminalViewTest, AnswersTheProgramsQueriesThroughTheSameChannel)
{
    feed("\x1b[6n"); // where is the cursor
    // The reply counts rows and columns from 1, so the top left cell of a fresh screen is 1;1. It
    // leaves through the same signal as typed keys.
    EXPECT_EQ(sent_.toStdString(), "\x1b[1;1R");
}

TEST_F(TerminalViewTest, SizeFollowsTheWidgetInWholeCells)
{
    QSignalSpy sizes(&view_, &TerminalView::sizeChanged);
    view_.resize(600, 300);
    ASSERT_EQ(sizes.count(), 1);
    const int columns = sizes[0][0].toInt();
    const int rows = sizes[0][1].toInt();
    EXPECT_EQ(columns, view_.columns());
    EXPECT_EQ(rows, view_.rows());
    // The cast drops a partly visible cell: a viewport 590 pixels wide with cells 8 wide gives
    // 73.75, so 73 columns. The viewport is measured, not the widget, as it is the area that holds
    // the text.
    EXPECT_EQ(columns, static_cast<int>(view_.viewport()->width() / view_.cellSize().width()));
    EXPECT_EQ(rows, static_cast<int>(view_.viewport()->height() / view_.cellSize().height()));
    view_.resize(600, 300);
    EXPECT_EQ(sizes.count(), 1) << "no change, no report";
}

TEST_F(TerminalViewTest, KeepsTenThousandLinesOfScrollbackInOrder)
{
    std::string output;
    for (int line = 0; line < 10'100; ++line)
        output += "line " + std::to_string(line) + "\r\n";
    feed(output);
    const TerminalScreen &screen = view_.screen();
    EXPECT_EQ(screen.scrollbackSize(), TerminalScreen::scrollbackLimit);
    EXPECT_EQ(screen.lineText(screen.firstLine()),
              QStringLiteral("line %1").arg(10'100 - 10'000 - screen.rows() + 1));
    // The bottom row is the empty one with the cursor, so the newest text is one row above it.
    EXPECT_EQ(screen.lineText(screen.screenTop() + screen.rows() - 2), "line 10099");
    EXPECT_TRUE(view_.isAtBottom());
}

TEST_F(TerminalViewTest, WideCharactersTakeTwoCellsAndCopyOnce)
{
    // The literal is split because a "b" straight after \xac would be read as another hex digit.
    // The cells are "a" in 0, the two wide characters in 1 to 2 and 3 to 4, and "b" in 5.
    feed("a\xe6\x97\xa5\xe6\x9c\xac"
         "b");
    const TerminalScreen::Line line = view_.screen().line(view_.screen().screenTop());
    EXPECT_EQ(line[1].width, 2);
    EXPECT_EQ(line[2].width, 0);
    EXPECT_EQ(line[5].text[0], U'b');
    view_.selectAll();
    // The zero-width second halves must add nothing to the copied text. Trimming takes off the
    // blank remainder of the screen.
    EXPECT_EQ(view_.selectedText().trimmed(), QStringLiteral("a\u65e5\u672cb"));
}

TEST_F(TerminalViewTest, LinksStayOverTheirCellsAndOpenOnCtrlClickOnly)
{
    QSignalSpy links(&view_, &TerminalView::linkRequested);
    // "see " fills cells 0 to 3, so the linked word covers 4 to 7. The checks below take both ends
    // of it and the cell just outside each end.
    feed("see \x1b]8;;https://example.org/a\x07here\x1b]8;;\x07 and more\r\n");
    const std::int64_t line = view_.screen().screenTop();
    EXPECT_EQ(view_.screen().linkAt({line, 4}), "https://example.org/a");
    EXPECT_EQ(view_.screen().linkAt({line, 7}), "https://example.org/a");
    EXPECT_EQ(view_.screen().linkAt({line, 8}), "");
    EXPECT_EQ(view_.screen().linkAt({line, 3}), "");

    // Five and a half cells across is the middle of cell 5, inside the link, and half a cell down
    // is the middle of the first row.
    const QPoint onLink(static_cast<int>(5.5 * view_.cellSize().width()),
                        static_cast<int>(view_.cellSize().height() / 2));
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
    EXPECT_EQ(links.count(), 0);
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::ControlModifier, onLink);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][0].toString(), "https://example.org/a");

    // Written over without a link, the cells lose it; scrolled into the scrollback, the rest keep it.
    feed("\x1b[1;5HHERE");
    // The cursor position sent just before counts from 1, so column 5 is cell 4 and the new word
    // covers the whole old link.
    EXPECT_EQ(view_.screen().linkAt({line, 5}), "");
    std::string lines;
    for (int index = 0; index < 100; ++index)
        lines += "\r\n";
    // Goes back to the top left, writes one linked letter and then enough line ends to scroll it
    // off. The line number taken at the start still finds it, because lines keep their numbers
    // when they move into the scrollback.
    feed("\x1b[1;1H\x1b]8;;https://example.org/b\x07"
         "b\x1b]8;;\x07" +
         lines);
    EXPECT_LT(line, view_.screen().screenTop());
    EXPECT_EQ(view_.screen().linkAt({line, 0}), "https://example.org/b");
}

TEST_F(TerminalViewTest, ShrinkingPushesTheTopRowsIntoTheScrollbackWithTheirLinks)
{
    std::string output;
    // Together with the linked row these fill the screen exactly. That row has no line end, so
    // nothing has scrolled before the resize.
    for (int line = 0; line < view_.rows() - 1; ++line)
        output += "row " + std::to_string(line) + "\r\n";
    feed(output + "\x1b]8;;https://example.org/last\x07last\x1b]8;;\x07");
    const int rowsBefore = view_.rows();
    const std::int64_t lastLine = view_.screen().endLine() - 1;
    view_.resize(view_.width(), view_.height() / 2);
    ASSERT_LT(view_.rows(), rowsBefore);
    // Each lost row moves one line into the scrollback: going from 25 rows to 12 puts 13 lines
    // there, "row 0" first.
    EXPECT_EQ(view_.screen().scrollbackSize(), rowsBefore - view_.rows());
    EXPECT_EQ(view_.screen().lineText(view_.screen().firstLine()), "row 0");
    EXPECT_EQ(view_.screen().endLine() - 1, lastLine) << "the cursor's row stays the last";
    EXPECT_EQ(view_.screen().linkAt({lastLine, 1}), "https://example.org/last");
    // Doubling the halved height gives the first size again, so all the pushed-out rows fit back
    // on the screen.
    view_.resize(view_.width(), view_.height() * 2);
    EXPECT_EQ(view_.screen().lineText(view_.screen().screenTop()), "row 0")
        << "brought back from the scrollback";
}

TEST_F(TerminalViewTest, FindsOlderAndNewerMatchesInTheScrollback)
{
    std::string output;
    for (int line = 0; line < 200; ++line)
        output += (line % 50 == 7 ? "match " : "other ") + std::to_string(line) + "\r\n";
    feed(output);
    // The capitals show that case is ignored; the selection still returns the text as it stands on
    // the screen.
    EXPECT_TRUE(view_.find(QStringLiteral("MATCH"), TerminalView::Direction::older));
    EXPECT_EQ(view_.selectedText(), "match");
    const std::int64_t newest = view_.topLine();
    EXPECT_TRUE(view_.find(QStringLiteral("match"), TerminalView::Direction::older));
    EXPECT_LT(view_.topLine(), newest) << "scrolled to the older match";
    EXPECT_TRUE(view_.find(QStringLiteral("match 7"), TerminalView::Direction::older));
    EXPECT_EQ(view_.selectedText(), "match 7");
    EXPECT_FALSE(view_.find(QStringLiteral("match 7"), TerminalView::Direction::older)) << "nothing older";
    EXPECT_TRUE(view_.find(QStringLiteral("match"), TerminalView::Direction::newer));
    EXPECT_EQ(view_.screen().text({view_.topLine(), 0}, {view_.screen().endLine(), 0}).contains("match 57"),
              true);
    EXPECT_FALSE(view_.find(QStringLiteral("absent"), TerminalView::Direction::older));

    QTest::keyClick(&view_, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(view_.findField()->isVisibleTo(&view_));
}

TEST_F(TerminalViewTest, CtrlShiftCCopiesTheSelection)
{
    feed("first line\r\nsecond");
    view_.selectAll();
    QTest::keyClick(&view_, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The clipboard gets no line feeds for the empty rows below the text, although everything was
    // selected.
    EXPECT_EQ(QApplication::clipboard()->text(), "first line\nsecond");
    EXPECT_TRUE(sent_.isEmpty());
}

// -- Real programs on a local pseudo-terminal --

class LocalProgramTest : public TerminalViewTest {
protected:
    // Runs `command` with sh in a session model attached to the view and waits for its output to end.
    void run(const std::string &command)
    {
        // The view is attached before the program starts, so its first output already has a screen
        // to go to. The connection after it carries both typed keys and the view's replies back to
        // the program.
        model_.setView(&view_);
        QObject::connect(&view_, &TerminalView::bytesToSend, &model_,
                         [this](const QByteArray &bytes) { model_.send(bytesOf(bytes.toStdString())); });
        // The program starts at the view's size straight away, which is why the opener below
        // ignores the size it is given.
        auto shell = LocalTerminalShell::start({"sh", "-c", command}, view_.columns(), view_.rows());
        QFuture<void> settled = model_.start([shell](int, int) {
            return QtFuture::makeReadyFuture(TerminalModel::Opened{shell, std::nullopt});
        });
        // This covers the start of the session; a test still waits for the text or the closed
        // status that it needs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.isFinished(); }, 5000));
    }

    // As a member of the derived fixture it is destroyed before the view it is attached to.
    TerminalModel model_{test::terminalProfile("Here")};
};

TEST_F(LocalProgramTest, ColoursBoldAndWideCharactersFromPrintf)
{
    run(R"(printf '\033[31mred\033[0m \033[1;38;5;208mbold\033[0m \033[48;2;10;20;30mtrue\033[0m \346\227\245\346\234\254\n')");
    // Once the session is closed, the output has all been shown and the cells can be checked
    // without further waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.status().isClosed(); }, 10000));
    ASSERT_EQ(shownText(view_), QStringLiteral("red bold true \u65e5\u672c"));
    const TerminalScreen &screen = view_.screen();
    const TerminalScreen::Line line = screen.line(screen.screenTop());
    EXPECT_EQ(screen.colour(line[0].foreground), QColor(194, 54, 33));
    EXPECT_TRUE(line[4].attributes.bold);
    // Index 208 lies in the colour cube that starts at 16: 208 - 16 = 192 = 5 × 36 + 2 × 6 + 0.
    // Levels 5, 2 and 0 stand for 255, 135 and 0.
    EXPECT_EQ(screen.colour(line[4].foreground), QColor(255, 135, 0)) << "256-colour index 208";
    EXPECT_EQ(screen.colour(line[9].background), QColor(10, 20, 30));
    // "red", "bold" and "true" start in cells 0, 4 and 9, so after the space in cell 13 the first
    // wide character is in cell 14.
    EXPECT_EQ(line[14].width, 2);
}

TEST_F(LocalProgramTest, LessTakesKeysAndGivesTheScreenBack)
{
    run("seq 1 500 | less");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(view_).startsWith("1\n2\n3"); }, 10000));
    // less draws on the alternate screen and leaves it when it quits, so the last check expects
    // the normal screen back.
    EXPECT_TRUE(view_.screen().altScreen());
    QTest::keyClick(&view_, Qt::Key_G, Qt::ShiftModifier, 0);
    QTest::keyClicks(&view_, QStringLiteral("G"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(view_).contains("500"); }, 10000));
    QTest::keyClicks(&view_, QStringLiteral("q"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_.status().isClosed(); }, 10000));
    EXPECT_FALSE(view_.screen().altScreen());
}

// -- Pasting through the window --

class TerminalPasteTest : public testing::Test {
protected:
    TerminalPasteTest()
    {
        QFuture<void> settled = model_.start([this](int, int) {
            return QtFuture::makeReadyFuture(TerminalModel::Opened{shell_, std::nullopt});
        });
        // A fatal assertion returns from its function and cannot be used in a constructor, so this
        // is an EXPECT.
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled.isFinished(); }, 5000));
    }

    void paste(const QString &text)
    {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(window_.view(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QMessageBox *question() { return window_.pasteQuestion(); }
    // Clicks the button with this exact label; the click is handled before the call returns, so
    // the shell's input can be checked right after. Callers first assert that a question is open,
    // as it is used here without a check.
    void press(const QString &button)
    {
        for (QAbstractButton *candidate : question()->buttons())
            if (candidate->text() == button)
                return candidate->click();
        ADD_FAILURE() << "no button " << button.toStdString();
    }

    test::TestApplication application_;
    // The shell and the model are declared before the window, so they outlive it. The
    // constructor's opener hands out this same shell, and the tests read from it what was sent.
    std::shared_ptr<test::ScriptedShell> shell_ = std::make_shared<test::ScriptedShell>();
    TerminalModel model_{test::terminalProfile("Build host")};
    TerminalWindow window_{model_};
};

TEST_F(TerminalPasteTest, OneLineIsSentAtOnce)
{
    paste(QStringLiteral("ls -la"));
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(shell_->sent(), std::vector<std::string>{"ls -la"});
}

TEST_F(TerminalPasteTest, ALineEndAsksFirstAndPasteIsTheDefault)
{
    paste(QStringLiteral("ls -la\n"));
    ASSERT_NE(question(), nullptr);
    // The count is one more than the number of line breaks, so a single command with a line end
    // counts as two lines even though the second is empty.
    EXPECT_EQ(question()->text(), "Paste 2 lines into the terminal?");
    EXPECT_EQ(question()->informativeText(), "A line break runs what comes before it as soon as it arrives.");
    EXPECT_EQ(question()->defaultButton()->text(), "Paste");
    EXPECT_EQ(question()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(shell_->sent().empty()) << "nothing before the answer";
    press(QStringLiteral("Paste"));
    // The line feed leaves as a carriage return, the same byte the Return key sends.
    EXPECT_EQ(shell_->sent(), std::vector<std::string>{"ls -la\r"});
}

TEST_F(TerminalPasteTest, RemovedControlsAskEvenForOneLine)
{
    // The escape character is a control that is taken out before sending. That alone calls for a
    // question, and with no line break the title gives no line count.
    paste(QStringLiteral("echo \x1b[31mhi"));
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(), "Paste into the terminal?");
    EXPECT_EQ(question()->informativeText(),
              "Control characters were removed from the text. A line break runs "
              "what comes before it as soon as it arrives.");
    press(QStringLiteral("Cancel"));
    EXPECT_TRUE(shell_->sent().empty()) << "a cancelled paste sends nothing";
}

TEST_F(TerminalPasteTest, ArrivesBracketedWhenTheProgramAskedForIt)
{
    // Hands the mode switch to the model as if the program had printed it.
    model_.receive(bytesOf("\x1b[?2004h"));
    paste(QStringLiteral("one\r\ntwo"));
    ASSERT_NE(question(), nullptr);
    press(QStringLiteral("Paste"));
    // A carriage return and line feed pair counts as one break and becomes a single "\r". The
    // markers and the text go out in one send.
    EXPECT_EQ(shell_->sent(), std::vector<std::string>{"\x1b[200~one\rtwo\x1b[201~"});
}

TEST_F(TerminalPasteTest, AnEmptyClipboardDoesNothing)
{
    QApplication::clipboard()->clear();
    // Uses Shift+Insert, the other paste key; with no text there is nothing to ask about and
    // nothing to send.
    QTest::keyClick(window_.view(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(shell_->sent().empty());
}

// -- Links the window opens --

struct LinkCase {
    const char *name;
    QString address;
    // No value means that the address must be refused.
    std::optional<QString> opened;
};

class TerminalLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(TerminalLinkTest, OpensWebAndMailAddressesOnly)
{
    const auto url = TerminalLinks::openable(GetParam().address);
    // The fully encoded form is compared, so that escapes such as %20 stay visible in the result.
    EXPECT_EQ(url ? std::optional(url->toString(QUrl::FullyEncoded)) : std::nullopt, GetParam().opened);
}

// Only http, https and mailto pass, and the scheme is matched without regard to case. For mail,
// attach and attachment fields are dropped in any case, since they could name files on the user's
// own disk, while other fields stay: of attach, Body and ATTACHMENT only "Body=x" is left.
INSTANTIATE_TEST_SUITE_P(
    Links, TerminalLinkTest,
    testing::Values(
        LinkCase{"Https", QStringLiteral("https://example.org/x?y=1"),
                 QStringLiteral("https://example.org/x?y=1")},
        LinkCase{"SchemeInCapitals", QStringLiteral("HTTPS://example.org/"),
                 QStringLiteral("https://example.org/")},
        LinkCase{"Http", QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("http://127.0.0.1:8080/")},
        LinkCase{"File", QStringLiteral("file:///etc/passwd"), std::nullopt},
        LinkCase{"OtherScheme", QStringLiteral("ssh://host/"), std::nullopt},
        LinkCase{"Script", QStringLiteral("javascript:alert(1)"), std::nullopt},
        LinkCase{"NotAUrl", QStringLiteral("http://exa mple.org/%zz"), std::nullopt},
        LinkCase{"NoScheme", QStringLiteral("example.org"), std::nullopt},
        LinkCase{"MailKeepsItsFields",
                 QStringLiteral("mailto:a@example.org?subject=Hi%20there&cc=b@example.org"),
                 QStringLiteral("mailto:a@example.org?subject=Hi%20there&cc=b@example.org")},
        LinkCase{
            "MailLosesAttachments",
            QStringLiteral("MAILTO:a@example.org?attach=/home/me/.ssh/id_ed25519&Body=x&ATTACHMENT=~/.netrc"),
            QStringLiteral("mailto:a@example.org?Body=x")}),
    [](const testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
