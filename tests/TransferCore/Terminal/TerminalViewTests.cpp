// The filter checked on the terminal-emulator library the terminal view draws with (libvterm, decoding
// UTF-8 as the view does): a real session's output draws the same cells whether filtered or not, and of the
// hostile sequences the filter removes, the library sees nothing and answers nothing.

#include "TransferCore/Terminal/TerminalStreamFilter.h"

#include "tests/TransferCore/Terminal/TerminalTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

using test::filteredByteByByte;
using test::filteredWhole;

// Frees through the library, as the terminal was allocated there. The screen obtained from a
// terminal belongs to that terminal and goes with it, so it needs no deleter.
struct VTermDeleter {
    void operator()(VTerm *terminal) const { vterm_free(terminal); }
};
using VTermHandle = std::unique_ptr<VTerm, VTermDeleter>;

VTermHandle newTerminal(int rows, int columns)
{
    VTermHandle terminal(vterm_new(rows, columns));
    // In UTF-8 mode the library does not take the bytes 0x80 to 0x9f as control characters. The
    // filter lets those bytes through as text, so the eight-bit cases below depend on this
    // setting.
    vterm_set_utf8(terminal.get(), 1);
    return terminal;
}

// A screen as the view keeps it: cells with their colours and attributes, and the window title.
class Screen {
public:
    static constexpr int rows = 50;
    static constexpr int columns = 100;

    // terminal_ has to be declared before screen_, since members are initialised in declaration
    // order and the screen is obtained from the terminal.
    Screen() : terminal_(newTerminal(rows, columns)), screen_(vterm_obtain_screen(terminal_.get()))
    {
        // The library takes plain C function pointers, so the lambda captures nothing and gets its
        // object back through the user pointer.
        callbacks_.settermprop = [](VTermProp prop, VTermValue *value, void *user) {
            if (prop == VTERM_PROP_TITLE)
                static_cast<Screen *>(user)->title_ = value->string;
            return 1;
        };
        // The library keeps the addresses of callbacks_ and of this object, so a Screen has to
        // stay where it was constructed. The reset comes before any input, to give the cells a
        // defined starting state.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }

    void feed(const std::string &bytes) { vterm_input_write(terminal_.get(), bytes.data(), bytes.size()); }

    const std::string &title() const { return title_; }

    VTermScreenCell cell(int row, int column) const
    {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }

    // Whether any cell is drawn in a colour other than the default foreground.
    bool hasColouredText() const
    {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const VTermScreenCell drawn = cell(row, column);
                // A zero first character marks an empty cell. Those are skipped so that the result
                // speaks of drawn text.
                if (drawn.chars[0] != 0 && !VTERM_COLOR_IS_DEFAULT_FG(&drawn.fg))
                    return true;
            }
        }
        return false;
    }

private:
    VTermHandle terminal_;
    // Owned by terminal_ and valid as long as it lives.
    VTermScreen *screen_;
    VTermScreenCallbacks callbacks_{};
    std::string title_;
};

// Compares field by field, since the library's C structs have no equality operator; an attribute
// that is not listed here goes unchecked. The colour comparison also looks at the kind of colour,
// so a palette entry and a direct colour of the same shade count as different.
bool sameCell(const VTermScreenCell &a, const VTermScreenCell &b)
{
    return std::equal(std::begin(a.chars), std::end(a.chars), std::begin(b.chars)) && a.width == b.width &&
           a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline &&
           a.attrs.italic == b.attrs.italic && a.attrs.blink == b.attrs.blink &&
           a.attrs.reverse == b.attrs.reverse && a.attrs.strike == b.attrs.strike &&
           a.attrs.font == b.attrs.font && vterm_color_is_equal(&a.fg, &b.fg) &&
           vterm_color_is_equal(&a.bg, &b.bg);
}

void expectSameScreen(const Screen &expected, const Screen &actual, const char *how)
{
    EXPECT_EQ(actual.title(), expected.title()) << how;
    for (int row = 0; row < Screen::rows; ++row) {
        for (int column = 0; column < Screen::columns; ++column) {
            // Stops at the first cell that differs, where an EXPECT could report up to 50 * 100 =
            // 5000 failures. ASSERT returns from this helper only, so the calling test goes on to
            // its next check.
            ASSERT_TRUE(sameCell(expected.cell(row, column), actual.cell(row, column)))
                << how << ": cell " << row << "," << column;
        }
    }
}

// Captured from bash on the test sshd by tests/fixtures/terminal/capture-session.sh: a prompt that sets the
// title and bracketed paste, coloured `ls` output and printf colours in 16, 256 and direct colour.
TEST(TerminalView, CapturedSessionDrawsTheSameCellsAndColours)
{
    const std::string session = test::readFixture("terminal/bash-session.bin");
    Screen unfiltered;
    unfiltered.feed(session);
    // These two checks guard the fixture. With an empty or colourless capture the screens would
    // match without proving anything.
    ASSERT_TRUE(unfiltered.hasColouredText());
    ASSERT_EQ(unfiltered.title().rfind("corvanetest@", 0), 0u) << unfiltered.title();

    TerminalStreamFilter wholeFilter;
    const std::string whole = filteredWhole(session, wholeFilter);
    // Byte equality also relies on the capture ending its titles with BEL, since the filter turns
    // a string terminator into BEL.
    EXPECT_EQ(whole, session) << "nothing in an ordinary session is removed";
    Screen wholeScreen;
    wholeScreen.feed(whole);
    expectSameScreen(unfiltered, wholeScreen, "fed whole");

    TerminalStreamFilter byteFilter;
    Screen byteScreen;
    byteScreen.feed(filteredByteByByte(session, byteFilter));
    expectSameScreen(unfiltered, byteScreen, "fed byte by byte");

    // bash turns bracketed paste on for each prompt and off once a line is read, the last time at "exit".
    EXPECT_FALSE(wholeFilter.bracketedPaste());
    TerminalStreamFilter atPrompt;
    // Cutting just before the last "off" sequence leaves the filter at the final prompt, where the
    // preceding "on" still holds.
    filteredWhole(session.substr(0, session.rfind("\x1b[?2004l")), atPrompt);
    EXPECT_TRUE(atPrompt.bracketedPaste());
}

// What the library's parser reports of the filtered output that the filter promises to remove.
class ParserRecorder {
public:
    // Listens at the parser, where sequences are reported before anything acts on them. A sequence
    // that the library would ignore is therefore still recorded.
    ParserRecorder() : terminal_(newTerminal(25, 80))
    {
        callbacks_.control = [](unsigned char control, void *user) {
            if (control == 0x05)
                static_cast<ParserRecorder *>(user)->forbidden_.push_back("ENQ");
            return 1;
        };
        callbacks_.csi = [](const char *leader, const long[], int, const char *, char command, void *user) {
            // The leader is null when a sequence has none, and a std::string must not be built
            // from null. The test mirrors the filter's rule: E + "[>0q" is recorded as "CSI > q",
            // while E + "[2 q" has no ">" and is let through.
            const std::string lead = leader != nullptr ? leader : "";
            if (command == 't' || (command == 'q' && lead.starts_with(">")))
                static_cast<ParserRecorder *>(user)->forbidden_.push_back("CSI " + lead + " " + command);
            return 1;
        };
        callbacks_.osc = [](const char *command, std::size_t length, void *user) {
            // Built with the length, because the text is not promised to end in a zero byte. The
            // semicolon in the prefixes matters: "10;?" starts with "1" but not with "1;", so it
            // is recorded.
            const std::string text(command, length);
            if (!(text.starts_with("0;") || text.starts_with("1;") || text.starts_with("2;") ||
                  text.starts_with("8;")))
                static_cast<ParserRecorder *>(user)->forbidden_.push_back("OSC " + text);
            return 1;
        };
        callbacks_.dcs = [](const char *command, std::size_t length, void *user) {
            // Recorded without a condition, as the filter removes device control strings whatever
            // they contain.
            static_cast<ParserRecorder *>(user)->forbidden_.push_back("DCS " + std::string(command, length));
            return 1;
        };
        vterm_parser_set_callbacks(terminal_.get(), &callbacks_, this);
    }

    void feed(const std::string &bytes) { vterm_input_write(terminal_.get(), bytes.data(), bytes.size()); }
    const std::vector<std::string> &forbidden() const { return forbidden_; }

private:
    VTermHandle terminal_;
    VTermParserCallbacks callbacks_{};
    std::vector<std::string> forbidden_;
};

// What a full terminal would send back to the server after reading `bytes`.
std::string answersTo(const std::string &bytes)
{
    // Uses a terminal of its own with a screen attached, because replies come from the layer above
    // the parser, which ParserRecorder replaces with its own callbacks.
    VTermHandle terminal = newTerminal(25, 80);
    VTermScreen *screen = vterm_obtain_screen(terminal.get());
    vterm_screen_reset(screen, 1);
    vterm_input_write(terminal.get(), bytes.data(), bytes.size());
    std::string answers(4096, '\0');
    // Shrinks the buffer to the number of bytes read, so no answer gives an empty string instead
    // of 4096 zero bytes.
    answers.resize(vterm_output_read(terminal.get(), answers.data(), answers.size()));
    return answers;
}

struct HostileCase {
    std::string name;
    std::string input;
};

class HostileOutputTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileOutputTest, ReachesTheViewAsNothingItActsOn)
{
    const std::string &input = GetParam().input;
    // Both strings come from fresh filters, and the parser is made inside the loop, so neither run
    // can influence the other. The parser check finds sequences that got through, the answer check
    // finds replies they would cause.
    for (const std::string &filtered : {filteredWhole(input), filteredByteByByte(input)}) {
        ParserRecorder parser;
        parser.feed(filtered);
        EXPECT_EQ(parser.forbidden(), std::vector<std::string>());
        EXPECT_EQ(answersTo(filtered), "");
    }
}

const std::string E = "\x1b";
const std::string BEL = "\a";
const std::string ST = E + "\\";

// The last five cases try to hide one sequence in or behind another. In the final one, 70 digits
// overrun the limit of 64: the 65th drops the sequence, five digits remain as text, and the escape
// after them starts a report that is removed as usual. The c1Scalars case encodes the same
// controls as two bytes, 0xc2 and the control's own value.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HostileOutputTest,
    testing::Values(
        HostileCase{"enquiry", "answer\x05"
                               "back"},
        HostileCase{"windowReports", E + "[21t" + E + "[14t" + E + "[18t" + E + "[13t" + E + "[2" + "0t"},
        HostileCase{"versionQuery", E + "[>q" + E + "[>0q"},
        HostileCase{"statusStringAndTermcapQueries",
                    E + "P$qm" + ST + E + "P$q\"p" + BEL + E + "P+q544e" + ST},
        HostileCase{"clipboardReadAndWrite", E + "]52;c;?" + BEL + E + "]52;p;aGk=" + ST},
        HostileCase{"colourQueries", E + "]4;1;?" + BEL + E + "]10;?" + BEL + E + "]11;?" + ST},
        HostileCase{"otherCommands",
                    E + "]7;file:///etc" + BEL + E + "]1337;File=x" + BEL + E + "]133;A" + ST},
        HostileCase{"strings", E + "Xsos" + ST + E + "^pm" + BEL + E + "_apc" + ST},
        HostileCase{"eightBitControls", "\x9d"
                                        "52;c;?\x07\x90$qm\x9c\x9b"
                                        "21t\x9e"
                                        "x\x9c\x9f"
                                        "y\x9c"},
        HostileCase{"c1ScalarsInUtf8", "\u009d52;c;?\a\u0090$qm\u009c\u009b21t"},
        HostileCase{"commandInsideATitle", E + "]0;a" + E + "]52;c;?" + BEL},
        HostileCase{"stringInsideACommand", E + "]52;c;" + E + "P$qm" + ST},
        HostileCase{"commandAfterAnOverflow", E + "]0;" + std::string(5000, 'x') + E + "]52;c;?" + BEL},
        HostileCase{"reportAfterAnOverlongSequence", E + "[" + std::string(70, '1') + E + "[21t"}),
    [](const auto &info) { return info.param.name; });

} // namespace
} // namespace corvane
