/*
 * Wraps a libvterm terminal and adds what it leaves to its user: the scrollback and the link of
 * each cell. feed() hands bytes to libvterm, which calls the static callbacks back before it
 * returns; they keep links_, a grid of link numbers beside libvterm's own cells, and move lines
 * into and out of scrollback_. Lines have running numbers: dropped_ counts those discarded at the
 * front, the scrollback follows, then the screen, so a number keeps naming the same line while the
 * scrollback overflows. Readers such as line(), text() and linkAt() work on these numbers.
 */
#include "Corvane/Terminal/TerminalScreen.h"

#include <algorithm>
#include <array>

#include <QStringList>

namespace corvane {

namespace {

// What libvterm stores as the first character of the cell behind a wide character.
constexpr char32_t wideContinuation = 0xFFFFFFFF;
// Distinct link addresses remembered per session; later ones are drawn but cannot be opened.
constexpr std::size_t linkLimit = 65'535;

// The sixteen standard colours, readable on a light and on a dark background.
constexpr std::array<std::array<std::uint8_t, 3>, 16> standardColours{{
    {0, 0, 0},
    {194, 54, 33},
    {37, 188, 36},
    {173, 173, 39},
    {73, 46, 225},
    {211, 56, 211},
    {51, 187, 200},
    {203, 204, 205},
    {129, 131, 131},
    {252, 57, 31},
    {49, 231, 34},
    {234, 236, 35},
    {88, 51, 255},
    {249, 53, 248},
    {20, 240, 240},
    {233, 235, 235},
}};

// Says which cells onPushLine may cut from a line's end. A space that was written, a coloured or
// reversed background and a link all keep the cell.
bool isBlank(const TerminalScreen::Cell &cell)
{
    return cell.text[0] == 0 && VTERM_COLOR_IS_DEFAULT_BG(&cell.background) && !cell.attributes.reverse &&
           cell.link == 0;
}

} // namespace

TerminalScreen::TerminalScreen(int columns, int rows, Events events)
    : terminal_(vterm_new(std::max(rows, 1), std::max(columns, 1))),
      screen_(vterm_obtain_screen(terminal_.get())), events_(std::move(events)),
      columns_(std::max(columns, 1)), rows_(std::max(rows, 1)),
      links_(static_cast<std::size_t>(columns_ * rows_), 0)
{
    vterm_set_utf8(terminal_.get(), 1);
    vterm_output_set_callback(terminal_.get(), &TerminalScreen::onOutput, this);
    // libvterm keeps the pointers to callbacks_, fallbacks_ and this object, so they must stay
    // valid at the same address as long as the terminal lives.
    callbacks_.damage = &TerminalScreen::onDamage;
    callbacks_.moverect = &TerminalScreen::onMoveRect;
    callbacks_.settermprop = &TerminalScreen::onTermProp;
    callbacks_.bell = &TerminalScreen::onBell;
    callbacks_.sb_pushline = &TerminalScreen::onPushLine;
    callbacks_.sb_popline = &TerminalScreen::onPopLine;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    // libvterm passes on the OSC commands it does not handle itself, and link commands reach
    // onCommand this way.
    fallbacks_.osc = &TerminalScreen::onCommand;
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks_, this);
    // Damage is reported as each cell changes. Merged reports could arrive after a link was
    // closed, and onDamage would then mark the cells with the wrong link.
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
    vterm_screen_enable_altscreen(screen_, 1);
    // Done after the callbacks are set, so that the state the reset establishes reaches them too.
    vterm_screen_reset(screen_, 1);
    VTermState *state = vterm_obtain_state(terminal_.get());
    for (int index = 0; index < 16; ++index) {
        VTermColor colour;
        const auto &rgb = standardColours[static_cast<std::size_t>(index)];
        vterm_color_rgb(&colour, rgb[0], rgb[1], rgb[2]);
        // Cells keep the index and not the RGB value; colour() looks it up in this palette when a
        // cell is drawn.
        vterm_state_set_palette_color(state, index, &colour);
    }
    setDefaultColours(Qt::black, Qt::white);
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::feed(std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty())
        vterm_input_write(terminal_.get(), reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

void TerminalScreen::resize(int columns, int rows)
{
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == columns_ && rows == rows_)
        return;
    // Rows keep their links; libvterm moves them up by the rows it pushes into the scrollback and down by
    // those it brings back from it.
    const std::vector<std::uint32_t> before = links_; // still read by the pushes during the resize
    // The old size is needed to read `before`, whose rows are still oldColumns long after the
    // change.
    const int oldColumns = columns_;
    const int oldRows = rows_;
    const std::int64_t topBefore = screenTop();
    // Rows pushed during the resize leave from the top, so the first of them must read the links
    // of row 0.
    nextPushedRow_ = 0;
    // columns_ and rows_ change only after this call: onPushLine runs inside it and reads links_,
    // which still has the old layout.
    vterm_set_size(terminal_.get(), rows, columns);
    columns_ = columns;
    rows_ = rows;
    nextPushedRow_ = 0;
    // Rows pushed into the scrollback move the rest up; rows brought back from it move them down.
    const int shift = static_cast<int>(topBefore - screenTop());
    links_.assign(static_cast<std::size_t>(columns_ * rows_), 0);
    for (int row = 0; row < oldRows; ++row) {
        // Rows that land outside the new screen lose their place in links_; those pushed out took
        // their links along in onPushLine.
        const int target = row + shift;
        if (target < 0 || target >= rows_)
            continue;
        for (int column = 0; column < std::min(oldColumns, columns_); ++column)
            linkCell(target, column) = before[static_cast<std::size_t>(row * oldColumns + column)];
    }
}

// The encoded bytes do not come back as a result: libvterm gives them to onOutput, and so to
// events_.output. typeCharacter works the same way.
void TerminalScreen::typeKey(VTermKey key, VTermModifier modifiers)
{
    vterm_keyboard_key(terminal_.get(), key, modifiers);
}

void TerminalScreen::typeCharacter(char32_t character, VTermModifier modifiers)
{
    vterm_keyboard_unichar(terminal_.get(), character, modifiers);
}

// Keeps at most two code points of a cell, the base and one more. The second half of a wide
// character becomes a cell of width 0, which lineText and the painter skip.
TerminalScreen::Cell TerminalScreen::cellOf(const VTermScreenCell &cell, std::uint32_t link) const
{
    Cell made;
    if (cell.chars[0] == wideContinuation) {
        made.width = 0;
    } else {
        made.text[0] = cell.chars[0];
        made.text[1] = cell.chars[0] != 0 ? cell.chars[1] : 0;
        made.width = cell.width;
    }
    made.link = link;
    made.foreground = cell.fg;
    made.background = cell.bg;
    made.attributes = cell.attrs;
    return made;
}

TerminalScreen::Line TerminalScreen::line(std::int64_t number) const
{
    if (number < firstLine() || number >= endLine())
        return {};
    // With 50 lines dropped, number 52 is at index 2. A stored line may have fewer cells than the
    // screen has columns, because its blank end was cut.
    if (number < screenTop())
        return scrollback_[static_cast<std::size_t>(number - dropped_)];
    const int row = static_cast<int>(number - screenTop());
    Line cells;
    cells.reserve(static_cast<std::size_t>(columns_));
    for (int column = 0; column < columns_; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        cells.push_back(cellOf(cell, links_[static_cast<std::size_t>(row * columns_ + column)]));
    }
    return cells;
}

// Fills columnOf with one entry for each UTF-16 unit of the text. A wide character in column 3
// followed by "a" gives 3 and 5; a character that needs a surrogate pair gives its column twice.
QString TerminalScreen::lineText(std::int64_t number, std::vector<int> *columnOf) const
{
    const Line cells = line(number);
    QString text;
    std::vector<int> columns;
    for (std::size_t column = 0; column < cells.size(); ++column) {
        const Cell &cell = cells[column];
        if (cell.width == 0)
            continue;
        const qsizetype before = text.size();
        if (cell.text[0] == 0) {
            text += QLatin1Char(' ');
        } else {
            for (const char32_t scalar : cell.text)
                if (scalar != 0)
                    text += QString::fromUcs4(&scalar, 1);
        }
        columns.insert(columns.end(), static_cast<std::size_t>(text.size() - before),
                       static_cast<int>(column));
    }
    // Spaces at the end are cut whether written or empty, and `columns` is cut to the same length
    // so that the two still match.
    qsizetype length = text.size();
    while (length > 0 && text[length - 1] == QLatin1Char(' '))
        --length;
    text.truncate(length);
    columns.resize(static_cast<std::size_t>(length));
    if (columnOf)
        *columnOf = std::move(columns);
    return text;
}

// Takes the positions in either order; the earlier is included and the later is not. Columns 2 to
// 5 on one line give the cells 2, 3 and 4. If the first line has been dropped meanwhile, the text
// starts at the oldest line kept, from its beginning.
QString TerminalScreen::text(Position from, Position to) const
{
    if (to < from)
        std::swap(from, to);
    QStringList lines;
    for (std::int64_t number = std::max(from.line, firstLine()); number <= to.line && number < endLine();
         ++number) {
        std::vector<int> columnOf;
        const QString whole = lineText(number, &columnOf);
        QString part;
        for (qsizetype unit = 0; unit < whole.size(); ++unit) {
            const int column = columnOf[static_cast<std::size_t>(unit)];
            // Tested by the column where a character starts, so a wide character is taken or left
            // as a whole.
            if ((number == from.line && column < from.column) || (number == to.line && column >= to.column))
                continue;
            part += whole[unit];
        }
        lines.push_back(part);
    }
    return lines.join(QLatin1Char('\n'));
}

QString TerminalScreen::linkAt(Position position) const
{
    const Line cells = line(position.line);
    if (position.column < 0 || position.column >= static_cast<int>(cells.size()))
        return {};
    const Cell &cell = cells[static_cast<std::size_t>(position.column)];
    if (cell.link == 0 || cell.link > linkAddresses_.size())
        return {};
    // Link numbers start at 1 because 0 means no link, so number 1 is at index 0.
    return linkAddresses_[cell.link - 1];
}

VTermPos TerminalScreen::cursor() const
{
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_.get()), &position);
    return position;
}

QColor TerminalScreen::colour(VTermColor colour) const
{
    // The defaults are tested first because libvterm marks them with a flag beside an RGB or
    // indexed value, which the tests below would otherwise match.
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour))
        return foreground_;
    if (VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return background_;
    // Past the sixteen, the xterm palette programs are written for: libvterm 0.1.4 uses other steps.
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 232) {
        // Index 232 gives 8 and index 255 gives 8 + 10 * 23 = 238.
        const int grey = 8 + 10 * (colour.indexed.idx - 232);
        return QColor(grey, grey, grey);
    }
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 16) {
        static constexpr int steps[6] = {0, 95, 135, 175, 215, 255};
        // The index is a number of three digits in base 6: 196 leaves 180, which is 5, 0, 0 and so
        // the red (255, 0, 0).
        const int index = colour.indexed.idx - 16;
        return QColor(steps[index / 36], steps[(index / 6) % 6], steps[index % 6]);
    }
    // What remains is an RGB value or one of the first sixteen, which libvterm reads from the
    // palette set in the constructor.
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return QColor(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

// Kept here for colour() and also given to libvterm for its own cells. Cells flagged as default
// follow a change at once, since colour() answers them from foreground_ and background_.
void TerminalScreen::setDefaultColours(QColor foreground, QColor background)
{
    foreground_ = foreground;
    background_ = background;
    VTermColor fore;
    VTermColor back;
    vterm_color_rgb(&fore, static_cast<std::uint8_t>(foreground.red()),
                    static_cast<std::uint8_t>(foreground.green()),
                    static_cast<std::uint8_t>(foreground.blue()));
    vterm_color_rgb(&back, static_cast<std::uint8_t>(background.red()),
                    static_cast<std::uint8_t>(background.green()),
                    static_cast<std::uint8_t>(background.blue()));
    vterm_state_set_default_colors(vterm_obtain_state(terminal_.get()), &fore, &back);
}

// -- libvterm's callbacks --

int TerminalScreen::onDamage(VTermRect rect, void *user)
{
    auto &self = *static_cast<TerminalScreen *>(user);
    // The rectangle's ends are exclusive. Changed cells take the link open at this moment, so text
    // written outside a link clears the number an older one left there.
    for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, self.rows_); ++row)
        for (int column = std::max(rect.start_col, 0); column < std::min(rect.end_col, self.columns_);
             ++column)
            self.linkCell(row, column) = self.openLink_;
    return 1;
}

int TerminalScreen::onMoveRect(VTermRect dest, VTermRect src, void *user)
{
    auto &self = *static_cast<TerminalScreen *>(user);
    // When the screen scrolls, libvterm pushes the leaving rows first and moves the rest
    // afterwards. The move therefore ends a batch, and the next push starts from row 0 again.
    self.nextPushedRow_ = 0;
    const int height = src.end_row - src.start_row;
    const int width = src.end_col - src.start_col;
    // Copied out first because source and destination overlap in a scroll, and a direct copy could
    // read links already overwritten.
    std::vector<std::uint32_t> moved(static_cast<std::size_t>(std::max(height * width, 0)));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            moved[static_cast<std::size_t>(row * width + column)] =
                self.linkCell(src.start_row + row, src.start_col + column);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            self.linkCell(dest.start_row + row, dest.start_col + column) =
                moved[static_cast<std::size_t>(row * width + column)];
    // Tells libvterm that the move is handled. With 0 it would report the destination as damage,
    // and onDamage would replace the moved links with the open one.
    return 1;
}

int TerminalScreen::onTermProp(VTermProp prop, VTermValue *value, void *user)
{
    auto &self = *static_cast<TerminalScreen *>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self.cursorVisible_ = value->boolean != 0;
        break;
    case VTERM_PROP_ALTSCREEN:
        self.altScreen_ = value->boolean != 0;
        break;
    case VTERM_PROP_TITLE:
        if (self.events_.title && value->string)
            self.events_.title(value->string);
        break;
    default:
        break;
    }
    return 1;
}

int TerminalScreen::onBell(void *user)
{
    auto &self = *static_cast<TerminalScreen *>(user);
    if (self.events_.bell)
        self.events_.bell();
    return 1;
}

int TerminalScreen::onPushLine(int columns, const VTermScreenCell *cells, void *user)
{
    auto &self = *static_cast<TerminalScreen *>(user);
    // libvterm gives the cells but not their row. Rows of one batch come from the top down, so
    // counting them finds their links: a scroll by three pushes rows 0, 1 and 2.
    const int row = self.nextPushedRow_++;
    Line stored;
    stored.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        const bool linked = row < self.rows_ && column < self.columns_;
        stored.push_back(self.cellOf(cells[column], linked ? self.linkCell(row, column) : 0));
    }
    // Cuts the blank end to save memory; onPopLine fills it up again with default cells.
    while (!stored.empty() && isBlank(stored.back()))
        stored.pop_back();
    stored.shrink_to_fit();
    self.scrollback_.push_back(std::move(stored));
    if (self.scrollback_.size() > static_cast<std::size_t>(scrollbackLimit)) {
        self.scrollback_.pop_front();
        ++self.dropped_;
    }
    return 1;
}

int TerminalScreen::onPopLine(int columns, VTermScreenCell *cells, void *user)
{
    auto &self = *static_cast<TerminalScreen *>(user);
    // 0 tells libvterm that there is no line to bring back.
    if (self.scrollback_.empty())
        return 0;
    const Line stored = std::move(self.scrollback_.back());
    self.scrollback_.pop_back();
    VTermColor foreground;
    VTermColor background;
    vterm_state_get_default_colors(vterm_obtain_state(self.terminal_.get()), &foreground, &background);
    // Flagged as defaults, so that the filled-up cells follow later colour changes and count as
    // blank when pushed again.
    foreground.type |= VTERM_COLOR_DEFAULT_FG;
    background.type |= VTERM_COLOR_DEFAULT_BG;
    for (int column = 0; column < columns; ++column) {
        VTermScreenCell &cell = cells[column];
        cell = VTermScreenCell{};
        cell.width = 1;
        cell.fg = foreground;
        cell.bg = background;
        if (column >= static_cast<int>(stored.size()))
            continue;
        const Cell &from = stored[static_cast<std::size_t>(column)];
        // Reverses cellOf: width 0 turns back into libvterm's marker, and the width below becomes
        // at least 1.
        cell.chars[0] = from.width == 0 ? wideContinuation : from.text[0];
        cell.chars[1] = from.width == 0 ? 0 : from.text[1];
        cell.width = static_cast<char>(std::max<std::int8_t>(from.width, 1));
        cell.fg = from.foreground;
        cell.bg = from.background;
        cell.attrs = from.attributes;
    }
    return 1;
}

int TerminalScreen::onCommand(const char *command, std::size_t length, void *user)
{
    const std::string_view text(command, length);
    // Only link commands are taken; 0 leaves the others unhandled.
    if (!text.starts_with("8;"))
        return 0;
    static_cast<TerminalScreen *>(user)->linkCommand(text.substr(2));
    return 1;
}

// Gets parameters and address with a semicolon between, and sets the link that onDamage gives to
// the cells written next. The parameters are ignored, and semicolons after the first belong to the
// address.
void TerminalScreen::linkCommand(std::string_view command)
{
    const auto separator = command.find(';');
    if (separator == std::string_view::npos)
        return;
    const std::string address(command.substr(separator + 1));
    // An empty address ends the link.
    if (address.empty()) {
        openLink_ = 0;
        return;
    }
    // An address seen before gets its old number again, so repeating it does not use up the limit.
    if (const auto known = linkKeys_.find(address); known != linkKeys_.end()) {
        openLink_ = known->second;
        return;
    }
    if (linkAddresses_.size() >= linkLimit) {
        openLink_ = 0;
        return;
    }
    linkAddresses_.push_back(QString::fromStdString(address));
    // The size after the push is the number counted from 1, which linkAt turns back into an index.
    openLink_ = static_cast<std::uint32_t>(linkAddresses_.size());
    linkKeys_.emplace(address, openLink_);
}

// The span points at libvterm's bytes, so a receiver that needs them after the call must copy
// them.
void TerminalScreen::onOutput(const char *bytes, std::size_t length, void *user)
{
    auto &self = *static_cast<TerminalScreen *>(user);
    if (self.events_.output)
        self.events_.output(std::span<const char>(bytes, length));
}

} // namespace corvane
