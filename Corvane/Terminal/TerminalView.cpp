/*
 * Joins the terminal screen, the selection, the painter and the scroll bar into one widget. Output
 * bytes enter through feed, change the screen and cause a repaint; typed keys and pastes leave
 * through bytesToSend. The scroll bar's value counts lines from the oldest one kept, so its
 * maximum shows the live screen, and topLine turns it into a session line number. Code that
 * changes the screen's contents or size must read the scroll position first and call
 * updateScrollRange afterwards, since both the range and the oldest line can move.
 */
#include "Corvane/Terminal/TerminalView.h"

#include "Corvane/Terminal/TerminalFindField.h"
#include "Corvane/Terminal/TerminalKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace corvane {

// The screen starts at 100 by 30 cells and gets the size that fits the viewport in resizeEvent.
TerminalView::TerminalView(QWidget *parent)
    : QAbstractScrollArea(parent),
      screen_(100, 30,
              TerminalScreen::Events{
                  [this](std::span<const char> bytes) {
                      emit bytesToSend(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
                  },
                  [this](const std::string &title) { emit titleChanged(QString::fromStdString(title)); },
                  [] { QApplication::beep(); },
              })
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Showing the bar even without scrollback keeps the viewport width, and with it the column
    // count, from changing when the first line scrolls out.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves without a pressed button must arrive too, so that the pointer can change over a link.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover the whole
    // rectangle.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    verticalScrollBar()->setSingleStep(3);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    applyPalette();

    findField_ = new TerminalFindField(this);
    connect(findField_, &TerminalFindField::findRequested, this, [this](const QString &term, bool newer) {
        find(term, newer ? Direction::newer : Direction::older);
    });
    connect(findField_, &TerminalFindField::dismissed, this, [this] { setFocus(Qt::OtherFocusReason); });
    // A match of the old term must not be the starting point for the new one; with nothing
    // selected, find starts from an end of the session.
    connect(findField_, &QLineEdit::textEdited, this, [this] { selection_.clear(); });
    updateScrollRange(std::nullopt);
}

TerminalView::~TerminalView() = default;

QLineEdit *TerminalView::findField() const
{
    return findField_;
}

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
    // Read before the screen changes: with the scrollback full and the view at value 40, five new
    // lines push out the five oldest, and the same text is then at value 35. A view at the bottom
    // follows the output instead.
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
    // The blocker also silences the valueChanged signal that repaints the viewport, so callers
    // that need a repaint ask for it themselves.
    const QSignalBlocker blocker(bar);
    bar->setRange(0, screen_.scrollbackSize());
    bar->setPageStep(screen_.rows());
    // A top line that has been dropped meanwhile gives a negative offset, which becomes 0, the
    // oldest line kept.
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
    const QSizeF cell = painter_.cellSize();
    // Only whole cells count: 805 pixels at 8 per cell make 100 columns. The minimum of 1 covers a
    // viewport smaller than one cell.
    const int columns = std::max(1, static_cast<int>(viewport()->width() / cell.width()));
    const int rows = std::max(1, static_cast<int>(viewport()->height() / cell.height()));
    findField_->place(viewport()->rect());
    // The find field is placed before this return because it follows the pixel size, while
    // sizeChanged reports only a new cell count.
    if (columns == screen_.columns() && rows == screen_.rows())
        return;
    const bool atBottom = isAtBottom();
    const std::int64_t top = topLine();
    screen_.resize(columns, rows);
    updateScrollRange(atBottom ? std::nullopt : std::optional(top));
    viewport()->update();
    emit sizeChanged(columns, rows);
}

// -- Drawing --

void TerminalView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const auto cursor = !cursorShown_ ? TerminalPainter::Cursor::hidden
                        : hasFocus()  ? TerminalPainter::Cursor::solid
                                      : TerminalPainter::Cursor::hollow;
    painter_.paint(painter, viewport()->rect(), palette(), screen_, topLine(), selection_, cursor);
}

// -- Keys --

bool TerminalView::event(QEvent *event)
{
    // Keys typed into the terminal belong to the program, not to a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto both = Qt::ControlModifier | Qt::ShiftModifier;
        // Accepting makes Qt deliver the key as an ordinary key press. Combinations holding both
        // Ctrl and Shift pass on, so window shortcuts that use them still work.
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
    // Keys on the number pad carry an extra modifier that would defeat the exact comparisons
    // below.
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
    if (!TerminalKeys::type(screen_, *event, [this](QByteArray bytes) { send(std::move(bytes)); })) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Only a key that type has taken gets here; the copy shortcut returned earlier, so the
    // selection survives it.
    selection_.clear();
    scrollToBottom();
    viewport()->update();
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The cursor is drawn solid or hollow depending on focus, so gaining or losing it needs a
    // repaint.
    viewport()->update();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// -- Mouse and selection --

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->modifiers() & Qt::ControlModifier) {
        const QString address = screen_.linkAt(painter_.cellAt(event->position(), topLine()));
        if (!address.isEmpty()) {
            emit linkRequested(address);
            return;
        }
    }
    // Anchor and extent start equal, so a click without a move leaves nothing selected.
    selection_.startDrag(painter_.edgeAt(event->position(), screen_, topLine()));
    viewport()->update();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    const bool overLink = !screen_.linkAt(painter_.cellAt(event->position(), topLine())).isEmpty();
    viewport()->setCursor(overLink && (event->modifiers() & Qt::ControlModifier) ? Qt::PointingHandCursor
                                                                                 : Qt::IBeamCursor);
    if (!selection_.isDragging())
        return;
    selection_.dragTo(painter_.edgeAt(event->position(), screen_, topLine()));
    viewport()->update();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        selection_.endDrag();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A word: the run of cells without spaces around the one clicked.
    selection_.selectWord(screen_, painter_.cellAt(event->position(), topLine()));
    viewport()->update();
}

QString TerminalView::selectedText() const
{
    return selection_.text(screen_);
}

void TerminalView::selectAll()
{
    selection_.selectAll(screen_);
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
    // Text that needs confirmation or had controls removed is not sent unless a callback is there
    // to ask.
    if (!confirmPaste_)
        return;
    // The answer may come after the view has gone, so the callback holds the view weakly and keeps
    // its own copy of the review.
    confirmPaste_(review, [view = QPointer<TerminalView>(this), review](bool paste) {
        if (view && paste)
            view->sendPaste(review);
    });
}

void TerminalView::sendPaste(const TerminalPaste::Review &review)
{
    // Asked at sending time, since the mode may have changed while the confirmation was open.
    // Without a callback the paste goes out unbracketed.
    const bool bracketed = bracketedPaste_ && bracketedPaste_();
    const Bytes payload = TerminalPaste::payload(review, bracketed ? TerminalPaste::Bracketed::yes
                                                                   : TerminalPaste::Bracketed::no);
    scrollToBottom();
    send(QByteArray(reinterpret_cast<const char *>(payload.data()), static_cast<qsizetype>(payload.size())));
}

// -- Find --

void TerminalView::showFind()
{
    findField_->showIn(viewport()->rect());
}

bool TerminalView::find(const QString &term, Direction direction)
{
    const std::optional<std::int64_t> line = selection_.find(screen_, term, direction);
    if (!line)
        return false;
    const std::int64_t top = topLine();
    if (*line < top || *line >= top + screen_.rows())
        updateScrollRange(std::max(screen_.firstLine(), *line - screen_.rows() / 2));
    viewport()->update();
    return true;
}

} // namespace corvane
