#pragma once

// What a terminal shows, without drawing it: libvterm parses the (filtered) output and keeps the screen;
// this class adds what the library does not keep: 10,000 lines of scrollback, the hyperlinks of OSC 8 over
// the cells they were written on, and the text of a range of lines for copying and finding.
//
// Lines are numbered by their place in the whole session: line `firstLine()` is the oldest one still kept
// (in the scrollback or, with no scrollback, the screen's first row), the screen's rows are the last
// `rows()` lines. The numbers stay with their lines while newer ones push older ones out, so a selection or
// a found match keeps pointing at the same text.
//
// Links: libvterm 0.1.4 does not keep OSC 8, so its unrecognised-command fallback reports each link start
// and end, and every cell drawn while a link is open is marked with it (cells drawn later without one lose
// it). The filter upstream has already checked the address (web or mail, printable, bounded).
//
// GUI thread only (no locking); one screen per terminal view.

#include <QColor>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <vterm.h>

namespace corvane {

class TerminalScreen {
public:
    static constexpr int scrollbackLimit = 10'000;

    struct Cell {
        char32_t text[2] = {0, 0}; // the base scalar and at most one combining mark; 0: empty
        std::uint32_t link = 0;    // 0: none; else linkAt's key
        VTermColor foreground{};
        VTermColor background{};
        VTermScreenCellAttrs attributes{};
        std::int8_t width = 1; // 2 for a wide character; 0 for the right half of one
    };
    using Line = std::vector<Cell>; // at most columns() cells; missing ones are empty

    // Position of a cell in the session (line number as above, column).
    struct Position {
        std::int64_t line = 0;
        int column = 0;
        friend auto operator<=>(const Position &, const Position &) = default;
    };

    struct Events {
        std::function<void(std::span<const char>)> output; // bytes to send: typed keys and answers to queries
        std::function<void(const std::string &)> title;    // the window title the program set
        std::function<void()> bell;
    };

    TerminalScreen(int columns, int rows, Events events);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    void feed(std::span<const std::uint8_t> bytes);
    // Sizes below 1 count as 1. Lines that leave the screen at the top go to the scrollback.
    void resize(int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    void typeKey(VTermKey key, VTermModifier modifiers);
    void typeCharacter(char32_t character, VTermModifier modifiers);

    // -- Lines --
    std::int64_t firstLine() const { return dropped_; }
    // The number of the screen's first row.
    std::int64_t screenTop() const { return dropped_ + static_cast<std::int64_t>(scrollback_.size()); }
    std::int64_t endLine() const { return screenTop() + rows_; }
    int scrollbackSize() const { return static_cast<int>(scrollback_.size()); }
    // The cells of a line; empty outside [firstLine, endLine).
    Line line(std::int64_t number) const;
    // Text of the cells from `from` up to (not including) `to`, lines joined by "\n", each line's trailing
    // blanks dropped.
    QString text(Position from, Position to) const;
    // The text of one line, one character per cell (the right half of a wide one is left out), trailing
    // blanks dropped; `columnOf` (when given) receives the cell of each UTF-16 unit.
    QString lineText(std::int64_t number, std::vector<int> *columnOf = nullptr) const;
    // The address of the link over a cell, or empty.
    QString linkAt(Position position) const;

    // -- Cursor and modes --
    VTermPos cursor() const;
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }

    // -- Colours --
    QColor colour(VTermColor colour) const;
    void setDefaultColours(QColor foreground, QColor background);

private:
    static int onDamage(VTermRect rect, void *user);
    static int onMoveRect(VTermRect dest, VTermRect src, void *user);
    static int onTermProp(VTermProp prop, VTermValue *value, void *user);
    static int onBell(void *user);
    static int onPushLine(int columns, const VTermScreenCell *cells, void *user);
    static int onPopLine(int columns, VTermScreenCell *cells, void *user);
    static int onCommand(const char *command, std::size_t length, void *user);
    static void onOutput(const char *bytes, std::size_t length, void *user);

    Cell cellOf(const VTermScreenCell &cell, std::uint32_t link) const;
    std::uint32_t &linkCell(int row, int column)
    {
        return links_[static_cast<std::size_t>(row * columns_ + column)];
    }
    void linkCommand(std::string_view command);

    struct Deleter {
        void operator()(VTerm *terminal) const { vterm_free(terminal); }
    };

    std::unique_ptr<VTerm, Deleter> terminal_;
    VTermScreen *screen_;
    VTermScreenCallbacks callbacks_{};
    VTermParserCallbacks fallbacks_{};
    Events events_;
    int columns_;
    int rows_;
    std::deque<Line> scrollback_;
    std::int64_t dropped_ = 0;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    QColor foreground_;
    QColor background_;

    // The link key of each screen cell (row by row), the link open now, and the addresses by key.
    std::vector<std::uint32_t> links_;
    std::uint32_t openLink_ = 0;
    std::vector<QString> linkAddresses_; // key k is at k - 1
    std::unordered_map<std::string, std::uint32_t> linkKeys_;
    // The rows libvterm pushes into the scrollback come top first, before it reports the move.
    int nextPushedRow_ = 0;
};

} // namespace corvane
