#include "Corvane/Terminal/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

namespace corvane {

namespace {

constexpr int findFieldWidth = 240;

VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    return static_cast<VTermModifier>(mod);
}

std::optional<VTermKey> terminalKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return std::nullopt;
}

// The control code that Ctrl with a key other than a letter sends on terminals (Ctrl+[ is ESC).
std::optional<char> controlCode(int key)
{
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        return '\x00';
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return '\x1b';
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return '\x1c';
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_7:
        return '\x1f';
    case Qt::Key_Question:
    case Qt::Key_8:
        return '\x7f';
    default:
        return std::nullopt;
    }
}

bool isNarrowAscii(const TerminalScreen::Cell &cell)
{
    return cell.width == 1 && cell.text[0] < 0x80 && cell.text[1] == 0;
}

bool sameLook(const TerminalScreen::Cell &a, const TerminalScreen::Cell &b)
{
    return vterm_color_is_equal(&a.foreground, &b.foreground) &&
           vterm_color_is_equal(&a.background, &b.background) && a.attributes.bold == b.attributes.bold &&
           a.attributes.italic == b.attributes.italic && a.attributes.underline == b.attributes.underline &&
           a.attributes.reverse == b.attributes.reverse && a.attributes.strike == b.attributes.strike &&
           (a.link != 0) == (b.link != 0);
}

} // namespace

TerminalView::TerminalView(QWidget *parent)
    : QAbstractScrollArea(parent),
      screen_(100, 30,
              TerminalScreen::Events{
                  [this](std::span<const char> bytes) {
                      emit bytesToSend(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
                  },
                  [this](const std::string &title) { emit titleChanged(QString::fromStdString(title)); },
                  [] { QApplication::beep(); },
              }),
      font_(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    font_.setPointSizeF(fontPointSize);
    font_.setStyleHint(QFont::Monospace);
    font_.setFixedPitch(true);
    font_.setKerning(false);
    const QFontMetricsF metrics(font_);
    // The advance as it is, not rounded: a run of text drawn in one call must end where the grid says.
    cell_ = QSizeF(metrics.horizontalAdvance(QLatin1Char('M')), std::ceil(metrics.lineSpacing()));
    ascent_ = metrics.ascent();

    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    verticalScrollBar()->setSingleStep(3);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    applyPalette();

    findField_ = new QLineEdit(this);
    findField_->setPlaceholderText(tr("Find"));
    findField_->setClearButtonEnabled(true);
    findField_->setFixedWidth(findFieldWidth);
    findField_->hide();
    findField_->installEventFilter(this);
    connect(findField_, &QLineEdit::returnPressed, this, [this] {
        const bool newer = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        find(findField_->text(), newer ? Direction::newer : Direction::older);
    });
    connect(findField_, &QLineEdit::textEdited, this, [this] { anchor_.reset(); });
    updateScrollRange(std::nullopt);
}

TerminalView::~TerminalView() = default;

void TerminalView::applyPalette()
{
    screen_.setDefaultColours(palette().color(QPalette::Text), palette().color(QPalette::Base));
    viewport()->update();
}

void TerminalView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
    QAbstractScrollArea::changeEvent(event);
}

void TerminalView::feed(std::span<const std::uint8_t> bytes)
{
    const bool atBottom = isAtBottom();
    const std::int64_t top = topLine();
    screen_.feed(bytes);
    updateScrollRange(atBottom ? std::nullopt : std::optional(top));
    viewport()->update();
}

void TerminalView::setCursorShown(bool shown)
{
    cursorShown_ = shown;
    viewport()->update();
}

void TerminalView::send(QByteArray bytes)
{
    if (!bytes.isEmpty())
        emit bytesToSend(bytes);
}

std::int64_t TerminalView::topLine() const
{
    return screen_.firstLine() + verticalScrollBar()->value();
}

bool TerminalView::isAtBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TerminalView::updateScrollRange(std::optional<std::int64_t> keepTop)
{
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    bar->setRange(0, screen_.scrollbackSize());
    bar->setPageStep(screen_.rows());
    const auto value =
        keepTop ? std::clamp<std::int64_t>(*keepTop - screen_.firstLine(), 0, screen_.scrollbackSize())
                : screen_.scrollbackSize();
    bar->setValue(static_cast<int>(value));
}

void TerminalView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int columns = std::max(1, static_cast<int>(viewport()->width() / cell_.width()));
    const int rows = std::max(1, static_cast<int>(viewport()->height() / cell_.height()));
    placeFindField();
    if (columns == screen_.columns() && rows == screen_.rows())
        return;
    const bool atBottom = isAtBottom();
    const std::int64_t top = topLine();
    screen_.resize(columns, rows);
    updateScrollRange(atBottom ? std::nullopt : std::optional(top));
    viewport()->update();
    emit sizeChanged(columns, rows);
}

void TerminalView::placeFindField()
{
    const int margin = 6;
    findField_->move(viewport()->width() - findField_->width() - margin, margin);
}

// -- Drawing --

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), screen_.colour(VTermColor{VTERM_COLOR_DEFAULT_BG}));
    const std::int64_t top = topLine();
    for (int row = 0; row < screen_.rows(); ++row)
        drawLine(painter, row, screen_.line(top + row), top + row);

    // The cursor, on the screen's own rows only: hollow while another window has the keys.
    const VTermPos cursor = screen_.cursor();
    const std::int64_t cursorLine = screen_.screenTop() + cursor.row;
    if (!cursorShown_ || !screen_.cursorVisible() || cursorLine < top || cursorLine >= top + screen_.rows())
        return;
    const QRectF box(cursor.col * cell_.width(), static_cast<double>(cursorLine - top) * cell_.height(),
                     cell_.width(), cell_.height());
    const QColor colour = screen_.colour(VTermColor{VTERM_COLOR_DEFAULT_FG});
    if (!hasFocus()) {
        painter.setPen(colour);
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(box, colour);
    const TerminalScreen::Line cells = screen_.line(cursorLine);
    if (cursor.col < static_cast<int>(cells.size()) &&
        cells[static_cast<std::size_t>(cursor.col)].text[0] > 0x20) {
        const auto &cell = cells[static_cast<std::size_t>(cursor.col)];
        QFont font = font_;
        font.setBold(cell.attributes.bold);
        painter.setFont(font);
        painter.setPen(screen_.colour(VTermColor{VTERM_COLOR_DEFAULT_BG}));
        painter.drawText(QPointF(box.left(), box.top() + ascent_),
                         QString::fromUcs4(cell.text, cell.text[1] ? 2 : 1));
    }
}

bool TerminalView::isSelected(TerminalScreen::Position position) const
{
    if (!anchor_ || *anchor_ == extent_)
        return false;
    const auto [from, to] = std::minmax(*anchor_, extent_);
    return position >= from && position < to;
}

void TerminalView::drawLine(QPainter &painter, int row, const TerminalScreen::Line &cells,
                            std::int64_t number)
{
    const double y = row * cell_.height();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    std::size_t column = 0;
    while (column < cells.size()) {
        const TerminalScreen::Cell &first = cells[column];
        if (first.width == 0) {
            ++column;
            continue;
        }
        const bool selected = isSelected({number, static_cast<int>(column)});
        // A run: cells that look alike, each one narrow ASCII character, drawn with one call; anything
        // else is drawn cell by cell at its own place, so that fallback fonts never shift the grid.
        std::size_t end = column + 1;
        QString text = QString::fromUcs4(first.text[0] ? first.text : U" ", first.text[1] ? 2 : 1);
        if (isNarrowAscii(first)) {
            while (end < cells.size() && isNarrowAscii(cells[end]) && sameLook(first, cells[end]) &&
                   isSelected({number, static_cast<int>(end)}) == selected) {
                text += QChar(cells[end].text[0] ? static_cast<char16_t>(cells[end].text[0]) : u' ');
                ++end;
            }
        }
        const int span = static_cast<int>(end - column) * std::max<int>(first.width, 1);
        const QRectF box(static_cast<double>(column) * cell_.width(), y, span * cell_.width(),
                         cell_.height());
        QColor foreground = screen_.colour(first.foreground);
        QColor background = screen_.colour(first.background);
        if (first.attributes.reverse)
            std::swap(foreground, background);
        if (selected) {
            foreground = highlightedText;
            background = highlight;
        }
        if (background != screen_.colour(VTermColor{VTERM_COLOR_DEFAULT_BG}) || first.attributes.reverse ||
            selected)
            painter.fillRect(box, background);
        if (!text.trimmed().isEmpty() || first.attributes.underline || first.attributes.strike) {
            QFont font = font_;
            font.setBold(first.attributes.bold);
            font.setItalic(first.attributes.italic);
            font.setUnderline(first.attributes.underline != VTERM_UNDERLINE_OFF);
            font.setStrikeOut(first.attributes.strike);
            painter.setFont(font);
            painter.setPen(foreground);
            painter.drawText(QPointF(box.left(), y + ascent_), text);
        }
        if (first.link != 0 && !first.attributes.underline) {
            painter.setPen(QPen(foreground, 1, Qt::DotLine));
            const double line = y + cell_.height() - 1.5;
            painter.drawLine(QPointF(box.left(), line), QPointF(box.right(), line));
        }
        column = first.width == 2 ? column + 2 : end;
    }
}

// -- Keys --

bool TerminalView::event(QEvent *event)
{
    // Keys typed into the terminal belong to the program, not to a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto both = Qt::ControlModifier | Qt::ShiftModifier;
        if ((key->modifiers() & both) != both) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab is a key for the program
}

bool TerminalView::ownShortcut(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        switch (event->key()) {
        case Qt::Key_C:
            copySelection();
            return true;
        case Qt::Key_V:
            paste();
            return true;
        case Qt::Key_F:
            showFind();
            return true;
        case Qt::Key_A:
            selectAll();
            return true;
        default:
            return false;
        }
    }
    if (modifiers == Qt::ShiftModifier) {
        QScrollBar *bar = verticalScrollBar();
        switch (event->key()) {
        case Qt::Key_Insert:
            paste();
            return true;
        case Qt::Key_PageUp:
            bar->setValue(bar->value() - bar->pageStep());
            return true;
        case Qt::Key_PageDown:
            bar->setValue(bar->value() + bar->pageStep());
            return true;
        default:
            return false;
        }
    }
    return false;
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (ownShortcut(event))
        return;
    typeKey(event);
}

void TerminalView::typeKey(QKeyEvent *event)
{
    const VTermModifier modifiers = modifiersOf(event->modifiers());
    bool typed = false;
    if (const auto key = terminalKey(event->key())) {
        screen_.typeKey(*key, event->key() == Qt::Key_Backtab
                                  ? static_cast<VTermModifier>(modifiers | VTERM_MOD_SHIFT)
                                  : modifiers);
        typed = true;
    } else if (event->modifiers() & Qt::ControlModifier) {
        const int key = event->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            screen_.typeCharacter(static_cast<char32_t>('a' + (key - Qt::Key_A)), modifiers);
            typed = true;
        } else if (const auto code = controlCode(key)) {
            QByteArray bytes;
            if (event->modifiers() & Qt::AltModifier)
                bytes += '\x1b';
            bytes += *code;
            send(bytes);
            typed = true;
        }
    }
    if (!typed) {
        const QString text = event->text();
        const VTermModifier alt = (modifiers & VTERM_MOD_ALT) ? VTERM_MOD_ALT : VTERM_MOD_NONE;
        for (const char32_t character : text.toUcs4()) {
            if (character < 0x20 || character == 0x7F)
                continue; // a control code the keys above did not give
            screen_.typeCharacter(character, alt);
            typed = true;
        }
    }
    if (typed) {
        anchor_.reset();
        scrollToBottom();
        viewport()->update();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// -- Mouse and selection --

TerminalScreen::Position TerminalView::positionAt(QPointF point) const
{
    const int row = std::clamp(static_cast<int>(point.y() / cell_.height()), 0, screen_.rows() - 1);
    const int column =
        std::clamp(static_cast<int>(std::lround(point.x() / cell_.width())), 0, screen_.columns());
    return {topLine() + row, column};
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->modifiers() & Qt::ControlModifier) {
        const int row = static_cast<int>(event->position().y() / cell_.height());
        const int column = static_cast<int>(event->position().x() / cell_.width());
        const QString address = screen_.linkAt({topLine() + row, column});
        if (!address.isEmpty()) {
            emit linkRequested(address);
            return;
        }
    }
    anchor_ = positionAt(event->position());
    extent_ = *anchor_;
    selecting_ = true;
    viewport()->update();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = static_cast<int>(event->position().y() / cell_.height());
    const int column = static_cast<int>(event->position().x() / cell_.width());
    const bool overLink = !screen_.linkAt({topLine() + row, column}).isEmpty();
    viewport()->setCursor(overLink && (event->modifiers() & Qt::ControlModifier) ? Qt::PointingHandCursor
                                                                                 : Qt::IBeamCursor);
    if (!selecting_)
        return;
    extent_ = positionAt(event->position());
    viewport()->update();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        selecting_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A word: the run of cells without spaces around the one clicked.
    const int row = static_cast<int>(event->position().y() / cell_.height());
    const std::int64_t number = topLine() + row;
    std::vector<int> columnOf;
    const QString text = screen_.lineText(number, &columnOf);
    const int column = static_cast<int>(event->position().x() / cell_.width());
    qsizetype unit = 0;
    while (unit < text.size() && columnOf[static_cast<std::size_t>(unit)] < column)
        ++unit;
    if (unit >= text.size() || text[unit].isSpace())
        return;
    qsizetype start = unit;
    while (start > 0 && !text[start - 1].isSpace())
        --start;
    qsizetype end = unit;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    anchor_ = TerminalScreen::Position{number, columnOf[static_cast<std::size_t>(start)]};
    extent_ = {number, columnOf[static_cast<std::size_t>(end - 1)] + 1};
    selecting_ = false;
    viewport()->update();
}

QString TerminalView::selectedText() const
{
    if (!anchor_ || *anchor_ == extent_)
        return {};
    QString text = screen_.text(*anchor_, extent_);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1); // the empty rows below the output
    return text;
}

void TerminalView::selectAll()
{
    anchor_ = TerminalScreen::Position{screen_.firstLine(), 0};
    extent_ = {screen_.endLine() - 1, screen_.columns()};
    viewport()->update();
}

void TerminalView::copySelection()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TerminalView::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    const TerminalPaste::Review review = TerminalPaste::review(text.toStdString());
    if (!review.needsConfirmation && !review.removedControls) {
        sendPaste(review);
        return;
    }
    if (!confirmPaste_)
        return;
    confirmPaste_(review, [view = QPointer<TerminalView>(this), review](bool paste) {
        if (view && paste)
            view->sendPaste(review);
    });
}

void TerminalView::sendPaste(const TerminalPaste::Review &review)
{
    const bool bracketed = bracketedPaste_ && bracketedPaste_();
    const Bytes payload = TerminalPaste::payload(review, bracketed ? TerminalPaste::Bracketed::yes
                                                                   : TerminalPaste::Bracketed::no);
    scrollToBottom();
    send(QByteArray(reinterpret_cast<const char *>(payload.data()), static_cast<qsizetype>(payload.size())));
}

// -- Find --

bool TerminalView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == findField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        findField_->hide();
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TerminalView::showFind()
{
    placeFindField();
    findField_->show();
    findField_->raise();
    findField_->setFocus(Qt::ShortcutFocusReason);
    findField_->selectAll();
}

bool TerminalView::find(const QString &term, Direction direction)
{
    if (term.isEmpty())
        return false;
    // Start beside the match selected now, else below the last line (older) or above the first (newer).
    const bool fromSelection = anchor_.has_value() && *anchor_ != extent_;
    TerminalScreen::Position from =
        fromSelection ? std::min(*anchor_, extent_)
                      : TerminalScreen::Position{
                            direction == Direction::older ? screen_.endLine() : screen_.firstLine() - 1, 0};
    const std::int64_t step = direction == Direction::older ? -1 : 1;
    for (std::int64_t number = from.line; number >= screen_.firstLine() - 1 && number <= screen_.endLine();
         number += step) {
        if (number < screen_.firstLine() || number >= screen_.endLine())
            continue;
        std::vector<int> columnOf;
        const QString text = screen_.lineText(number, &columnOf);
        qsizetype found = -1;
        if (direction == Direction::older) {
            const qsizetype before = number == from.line && fromSelection ? [&] {
                qsizetype unit = 0;
                while (unit < text.size() && columnOf[static_cast<std::size_t>(unit)] < from.column)
                    ++unit;
                return unit - 1;
            }()
                                                                           : text.size();
            found = before < 0 ? -1 : text.lastIndexOf(term, before, Qt::CaseInsensitive);
        } else {
            qsizetype after = 0;
            if (number == from.line && fromSelection)
                while (after < text.size() && columnOf[static_cast<std::size_t>(after)] <= from.column)
                    ++after;
            found = text.indexOf(term, after, Qt::CaseInsensitive);
        }
        if (found < 0)
            continue;
        anchor_ = TerminalScreen::Position{number, columnOf[static_cast<std::size_t>(found)]};
        extent_ = {number, columnOf[static_cast<std::size_t>(found + term.size() - 1)] + 1};
        const std::int64_t top = topLine();
        if (number < top || number >= top + screen_.rows())
            updateScrollRange(std::max(screen_.firstLine(), number - screen_.rows() / 2));
        viewport()->update();
        return true;
    }
    return false;
}

} // namespace corvane
