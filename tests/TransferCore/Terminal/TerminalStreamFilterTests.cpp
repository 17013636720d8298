/*
 * Feeds byte strings to a TerminalStreamFilter and compares what comes out, to pin down which
 * escape sequences pass, which vanish and which are rewritten. The tables are grouped by kind of
 * sequence and share one test body that feeds the input in different chunks, so a row needs just
 * input and output. A filter carries its parse state from one chunk to the next, which is why a
 * fresh one is made wherever a run must start from the beginning. The last tests look at what
 * joined output cannot show: when held bytes are released, and the bracketed paste mode the filter
 * reports.
 */
#include "TransferCore/Terminal/TerminalStreamFilter.h"

#include "tests/TransferCore/Terminal/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using test::bytesOf;
using test::filteredByteByByte;
using test::filteredWhole;
using test::textOf;

const std::string E = "\x1b";
const std::string BEL = "\a";
// Must stay below E, because objects at namespace scope in one source file are initialised in the
// order they are defined. Keeping the escape character in a string of its own also stops the hex
// escape from swallowing a following letter: "\x1bc" is one character, E + "c" is two.
const std::string ST = E + "\\";

// Repeats a piece of several bytes, which the fill constructor of std::string cannot do. An "é"
// takes two bytes, so 300 repeats make 600 bytes but 300 scalars, the unit in which titles are
// cut.
std::string repeated(std::string_view piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct FilterCase {
    std::string name;
    std::string input;
    // The chunks' outputs joined together, so a row says nothing about which chunk released which
    // bytes.
    std::string output;
};

class FilterTest : public testing::TestWithParam<FilterCase> {};

// Every case gives the same output fed whole, one byte at a time, and cut in two at every place.
TEST_P(FilterTest, GivesTheSameOutputHoweverTheInputIsCut)
{
    const FilterCase &row = GetParam();
    EXPECT_EQ(filteredWhole(row.input), row.output);
    EXPECT_EQ(filteredByteByByte(row.input), row.output);
    // Runs from 1 to size - 1 so that both parts hold at least one byte; an input of one byte has
    // no such cut. The filter is made inside the loop, otherwise the state left by one cut would
    // leak into the next.
    for (std::size_t cut = 1; cut < row.input.size(); ++cut) {
        TerminalStreamFilter filter;
        std::string output = textOf(filter.filter(bytesOf(std::string_view(row.input).substr(0, cut))));
        output += textOf(filter.filter(bytesOf(std::string_view(row.input).substr(cut))));
        ASSERT_EQ(output, row.output) << "cut after " << cut << " bytes";
    }
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique within
// one instantiation. Two instantiations may share a name, as with escapeStartsAgain, because the
// instantiation's own name is put in front.
const auto caseName = [](const auto &info) { return info.param.name; };

// Of these bytes only the enquiry, 0x05, is taken out. The bytes 0x9b, 0x90 and 0x9d are the
// eight-bit forms of E + "[", E + "P" and E + "]", but here they start no sequence and pass as
// text. Literals are split after a hex escape wherever the next character is a hex digit, since
// "\x05b" would be read as a single character.
INSTANTIATE_TEST_SUITE_P(PlainText, FilterTest,
                         testing::Values(FilterCase{"asciiLines", "hello, world\r\n$ ", "hello, world\r\n$ "},
                                         FilterCase{"utf8", "caf\u00e9 \u65e5\u672c \U0001F600",
                                                    "caf\u00e9 \u65e5\u672c \U0001F600"},
                                         FilterCase{"enquiryRemoved",
                                                    "a\x05"
                                                    "b\x05",
                                                    "ab"},
                                         FilterCase{"otherControlsAndDelPass", "a\b\t\a\x7f\x0e\x0f\x18\x1az",
                                                    "a\b\t\a\x7f\x0e\x0f\x18\x1az"},
                                         FilterCase{"highBytesPassAsText",
                                                    "\x9b"
                                                    "31m\x90q\x9d"
                                                    "52\xff",
                                                    "\x9b"
                                                    "31m\x90q\x9d"
                                                    "52\xff"}),
                         caseName);

// A control right after the escape cancels the escape and is then handled as if it stood alone: a
// line feed comes out, an enquiry is removed. DEL and high bytes go with the escape instead. Of E
// + "\xc3\xa9" the byte 0xc3 is dropped and 0xa9 is left over as text.
INSTANTIATE_TEST_SUITE_P(Escape, FilterTest,
                         testing::Values(FilterCase{"finalBytePasses", E + "7x" + E + "8" + E + "M" + E + "=",
                                                    E + "7x" + E + "8" + E + "M" + E + "="},
                                         FilterCase{"fullResetPasses", E + "c", E + "c"},
                                         FilterCase{"secondEscapeForgetsTheFirst", E + E + "7", E + "7"},
                                         FilterCase{"lineFeedIsReadAgain", E + "\nx", "\nx"},
                                         FilterCase{"enquiryIsReadAgainAndRemoved", E + "\x05x", "x"},
                                         FilterCase{"delDroppedWithTheSequence", E + "\x7fx", "x"},
                                         FilterCase{"highByteDroppedWithTheSequence", E + "\xc3\xa9",
                                                    "\xa9"}),
                         caseName);

// The byte that breaks a sequence is dropped with it, and what follows is plain text again. With
// five intermediates, the "$" is one too many and ends the sequence, so "Fx" comes out. Unlike
// directly after the escape, a line feed here is lost too.
INSTANTIATE_TEST_SUITE_P(
    EscapeIntermediate, FilterTest,
    testing::Values(FilterCase{"characterSets", E + "(0q" + E + "(B", E + "(0q" + E + "(B"},
                    FilterCase{"fourIntermediatesPass", E + " !\"#F", E + " !\"#F"},
                    FilterCase{"fifthIntermediateDropped", E + " !\"#$Fx", "Fx"},
                    FilterCase{"escapeStartsAgain", E + "(" + E + "[1m", E + "[1m"},
                    FilterCase{"controlDroppedWithTheSequence", E + "(\nx", "x"},
                    FilterCase{"highByteDroppedWithTheSequence", E + "(\xc3\xa9", "\xa9"}),
    caseName);

// Whether a sequence passes depends on its final byte and prefix: "t" is removed, and "q" is
// removed after ">" but passes as "[2 q". The limit is 64 bytes between "[" and the final byte.
// With 66 digits the 65th drops everything so far, and the 66th and the "m" come out as text,
// giving "1m".
INSTANTIATE_TEST_SUITE_P(
    ControlSequence, FilterTest,
    testing::Values(
        FilterCase{"colours", E + "[1;31mred" + E + "[0m", E + "[1;31mred" + E + "[0m"},
        FilterCase{"queriesPass", E + "[6n" + E + "[>c" + E + "[c", E + "[6n" + E + "[>c" + E + "[c"},
        FilterCase{"privateModes", E + "[?25l" + E + "[?1049h", E + "[?25l" + E + "[?1049h"},
        FilterCase{"cursorStylePasses", E + "[2 q", E + "[2 q"},
        FilterCase{"windowOperationsRemoved", "a" + E + "[18t" + E + "[21t" + E + "[8;1;1tb", "ab"},
        FilterCase{"versionQueryRemoved", E + "[>0q" + E + "[>qx", "x"},
        FilterCase{"sixtyFourBytesPass", E + "[" + std::string(64, '1') + "m",
                   E + "[" + std::string(64, '1') + "m"},
        FilterCase{"sixtyFifthByteDropped", E + "[" + std::string(66, '1') + "m", "1m"},
        FilterCase{"escapeStartsAgain", E + "[1" + E + "[2J", E + "[2J"},
        FilterCase{"controlDroppedWithTheSequence", E + "[1\nm", "m"},
        FilterCase{"highByteDroppedWithTheSequence", E + "[1\xc3m", "m"}),
    caseName);

// Titles are rebuilt, not copied: whichever terminator came in, BEL goes out, and a bare number
// gains its ";". Direction marks are removed because U+202E would show "fdp.exe" reversed, making
// the name look like "invoiceexe.pdf". The cut counts scalars, so 256 "é" remain although they
// take 512 bytes. An escape that does not lead to a terminator discards the title and starts a new
// sequence.
INSTANTIATE_TEST_SUITE_P(
    Titles, FilterTest,
    testing::Values(FilterCase{"endedByBel", E + "]0;hello" + BEL, E + "]0;hello" + BEL},
                    FilterCase{"endedByStringTerminator", E + "]2;hello" + ST, E + "]2;hello" + BEL},
                    FilterCase{"iconName", E + "]1;x" + BEL, E + "]1;x" + BEL},
                    FilterCase{"controlsRemoved",
                               E +
                                   "]0;a\x01"
                                   "b\x7f"
                                   "c\u0085d\x18"
                                   "e" +
                                   BEL,
                               E + "]0;abcde" + BEL},
                    FilterCase{"formatCharactersRemoved", E + "]0;invoice\u202Efdp.exe\u200E\u2066" + BEL,
                               E + "]0;invoicefdp.exe" + BEL},
                    FilterCase{"cutTo256Scalars", E + "]0;" + repeated("\u00e9", 300) + BEL,
                               E + "]0;" + repeated("\u00e9", 256) + BEL},
                    FilterCase{"illFormedUtf8Replaced",
                               E +
                                   "]0;a\xff"
                                   "b" +
                                   BEL,
                               E + "]0;a\uFFFDb" + BEL},
                    FilterCase{"numberAlone", E + "]2" + BEL, E + "]2;" + BEL},
                    FilterCase{"escapeTwiceBeforeTerminator", E + "]0;t" + E + ST, E + "]0;t" + BEL},
                    FilterCase{"otherEscapeDropsTheTitle", E + "]0;title" + E + "[31mx", E + "[31mx"},
                    FilterCase{"numberMustBeExact", E + "]00;x" + BEL + E + "]0x;y" + BEL + "z", "z"}),
    caseName);

// The payload is counted from after "]" and includes the number: "0;" and 4094 letters make 4096
// bytes, which are kept and then cut to 256 as a title. With 4998 letters it is 5000 bytes, and
// the whole command is swallowed up to its terminator, so none of the excess leaks out as text
// before "after".
INSTANTIATE_TEST_SUITE_P(
    OtherCommands, FilterTest,
    testing::Values(FilterCase{"clipboardRemoved", E + "]52;c;aGVsbG8=" + BEL + "x", "x"},
                    FilterCase{"workingFolderRemoved", E + "]7;file://host/tmp" + ST + "x", "x"},
                    FilterCase{"paletteAndColourQueriesRemoved",
                               E + "]4;1;rgb:ff/00/00" + BEL + E + "]10;?" + BEL, ""},
                    FilterCase{"emptyCommandRemoved", E + "]" + BEL + "x", "x"},
                    FilterCase{"payloadOf4096BytesIsKept", E + "]0;" + std::string(4094, 'x') + BEL,
                               E + "]0;" + std::string(256, 'x') + BEL},
                    FilterCase{"payloadOf5000BytesSwallowed",
                               E + "]0;" + std::string(4998, 'x') + BEL + "after", "after"},
                    FilterCase{"swallowedPayloadEndedByTerminator",
                               E + "]0;" + std::string(5000, 'x') + ST + "after", "after"}),
    caseName);

const std::string longAddress = "https://example.org/" + std::string(2048 - 20, 'a');

// The form is "8;parameters;address", and both semicolons are required. An empty address ends a
// link and must pass, or the text after the link would stay linked. Otherwise the address has to
// be printable ASCII without spaces and start with http, https or mailto in either case. A link
// that fails is removed whole, while its text, which lies outside the command, is unaffected.
INSTANTIATE_TEST_SUITE_P(
    Hyperlinks, FilterTest,
    testing::Values(FilterCase{"webLinkAndItsEnd",
                               E + "]8;;https://example.org/a?b=c#d" + BEL + "text" + E + "]8;;" + BEL,
                               E + "]8;;https://example.org/a?b=c#d" + BEL + "text" + E + "]8;;" + BEL},
                    FilterCase{"parameters", E + "]8;id=x1:y=2;http://example.org" + BEL,
                               E + "]8;id=x1:y=2;http://example.org" + BEL},
                    FilterCase{"mailEndedByStringTerminator", E + "]8;;mailto:a@example.org" + ST,
                               E + "]8;;mailto:a@example.org" + BEL},
                    FilterCase{"schemeInUpperCase", E + "]8;;HTTPS://EXAMPLE.ORG" + BEL,
                               E + "]8;;HTTPS://EXAMPLE.ORG" + BEL},
                    FilterCase{"endWithParameters", E + "]8;id=1;" + BEL, E + "]8;id=1;" + BEL},
                    FilterCase{"addressOf2048Bytes", E + "]8;;" + longAddress + BEL,
                               E + "]8;;" + longAddress + BEL},
                    FilterCase{"addressOf2049BytesRemoved", E + "]8;;" + longAddress + "a" + BEL, ""},
                    FilterCase{"otherSchemesRemoved",
                               E + "]8;;file:///etc/passwd" + BEL + E + "]8;;javascript:alert(1)" + BEL + E +
                                   "]8;;ftp://x" + BEL,
                               ""},
                    FilterCase{"spaceInAddressRemoved", E + "]8;;https://example.org/a b" + BEL, ""},
                    FilterCase{"nonAsciiAddressRemoved", E + "]8;;https://ex\u00e4mple.org" + BEL, ""},
                    FilterCase{"controlInParametersRemoved",
                               E + "]8;id=\x01;https://x" + BEL + E + "]8;\u00e9;" + BEL, ""},
                    FilterCase{"withoutAddressPartRemoved", E + "]8;https://example.org" + BEL, ""}),
    caseName);

// The strings opened by "P", "X", "^" and "_" are removed with their contents, whether BEL or the
// string terminator ends them. An escape followed by something else also ends the string, and that
// new sequence is judged on its own: the colour change after "Pdata" passes, a second "P" string
// is swallowed in turn.
INSTANTIATE_TEST_SUITE_P(
    SwallowedStrings, FilterTest,
    testing::Values(FilterCase{"deviceControlEndedByTerminator", "a" + E + "P1$r0m" + ST + "b", "ab"},
                    FilterCase{"deviceControlEndedByBel", E + "Pq#0;2;0;0;0" + BEL + "b", "b"},
                    FilterCase{"startOfStringPrivacyAndApplication",
                               E + "Xsos" + ST + E + "^pm" + ST + E + "_apc" + BEL + "z", "z"},
                    FilterCase{"everythingInsideIsSwallowed",
                               E +
                                   "P\x05\x9b"
                                   "31m]52;c;x\x90" +
                                   ST,
                               ""},
                    FilterCase{"otherEscapeEndsTheString", E + "Pdata" + E + "[1m", E + "[1m"},
                    FilterCase{"escapeEndsOneStringAndStartsAnother", E + "Pa" + E + "Pb" + ST + "c", "c"}),
    caseName);

TEST(TerminalStreamFilter, HoldsASplitSequenceUntilItEnds)
{
    TerminalStreamFilter filter;
    // Nothing may come out yet, because the final byte that decides between passing and removing
    // has not arrived. The next call releases the held bytes together with the new ones.
    EXPECT_EQ(textOf(filter.filter(bytesOf(E + "[3"))), "");
    EXPECT_EQ(textOf(filter.filter(bytesOf("1m"))), E + "[31m");
}

struct PasteModeCase {
    std::string name;
    std::string input;
    // The mode expected once the entire input has been read.
    bool bracketed;
};

class BracketedPasteTest : public testing::TestWithParam<PasteModeCase> {};

TEST_P(BracketedPasteTest, FollowsTheModeThatPasses)
{
    TerminalStreamFilter whole;
    // The filter is passed in, not made by the helper, because its mode is asked for after the
    // feeding; the returned text does not matter here.
    filteredWhole(GetParam().input, whole);
    EXPECT_EQ(whole.bracketedPaste(), GetParam().bracketed);
    TerminalStreamFilter byteByByte;
    filteredByteByByte(GetParam().input, byteByByte);
    EXPECT_EQ(byteByByte.bracketedPaste(), GetParam().bracketed);
}

const std::string pasteOn = E + "[?2004h";

// The mode follows only sequences that the filter lets through and that name 2004 as a private
// mode. Numbers are compared by value, so "02004" counts and "20040" does not. Without "?", with
// an intermediate such as "$", or broken by a line feed, the sequence leaves the mode alone. A
// full reset, E + "c", turns it off.
INSTANTIATE_TEST_SUITE_P(
    Modes, BracketedPasteTest,
    testing::Values(PasteModeCase{"offAtFirst", "", false}, PasteModeCase{"set", pasteOn, true},
                    PasteModeCase{"reset", pasteOn + E + "[?2004l", false},
                    PasteModeCase{"setAmongOtherModes", E + "[?1049;2004;25h", true},
                    PasteModeCase{"resetAmongOtherModes", pasteOn + E + "[?1;2004l", false},
                    PasteModeCase{"leadingZeros", E + "[?02004h", true},
                    PasteModeCase{"otherModesLeaveIt", pasteOn + E + "[?2005l" + E + "[?20040l", true},
                    PasteModeCase{"ansiModeIsAnother", E + "[2004h", false},
                    PasteModeCase{"withIntermediateIsAnotherCommand", E + "[?2004$h", false},
                    PasteModeCase{"droppedSequenceDoesNotCount", E + "[?2004\nh", false},
                    PasteModeCase{"eightBitFormIsText", "\x9b?2004h", false},
                    PasteModeCase{"fullResetTurnsItOff", pasteOn + E + "c", false}),
    caseName);

} // namespace
} // namespace corvane
