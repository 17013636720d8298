#pragma once

// The terminal itself: draws a TerminalScreen (monospace 13 pt, 256 colours and true colour, bold, italic,
// underline, reverse, wide characters, the cursor), scrolls through its 10,000 lines of scrollback, and turns
// keys into the bytes a terminal sends (through libvterm's keyboard, which also answers the program's
// queries). It knows nothing of sessions: what is to be sent, a new size, a title and a link to open leave as
// signals, and the output to show comes in through feed().
//
// Keys: every key goes to the program, except those with Ctrl and Shift held together, which are the
// terminal's own: Ctrl+Shift+C copies the selection, Ctrl+Shift+V pastes (so does Shift+Insert), Ctrl+Shift+F
// finds in the scrollback. Ctrl, Alt and Shift are the terminal's modifiers as on any Linux terminal; the
// Super (Meta) key plays no part. Shift+Page Up/Down and the wheel scroll. Ctrl+click opens a link.
//
// Pasting: the clipboard's text is reviewed (TerminalPaste::review); a paste with a line end or with removed
// control characters goes ahead only when the confirmation function says so (none set: never), and it is
// wrapped in the paste markers when the bracketed-paste source says, at the moment it is sent, that the
// program asked for them. The confirmation answers later, without holding up the event loop.
//
// GUI thread only.

#include "Corvane/Terminal/TerminalPainter.h"
#include "Corvane/Terminal/TerminalScreen.h"
#include "Corvane/Terminal/TerminalSelection.h"
#include "TransferCore/Terminal/TerminalPaste.h"

#include <QAbstractScrollArea>
#include <QByteArray>

#include <functional>
#include <optional>
#include <span>

class QLineEdit;

namespace corvane {

class TerminalFindField;

class TerminalView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double fontPointSize = TerminalPainter::fontPointSize;

    // Asks the user about a paste and answers later, on the GUI thread (true: paste).
    using ConfirmPaste = std::function<void(const TerminalPaste::Review &, std::function<void(bool)> answer)>;

    explicit TerminalView(QWidget *parent = nullptr);
    ~TerminalView() override;

    // Interprets and shows bytes of output.
    void feed(std::span<const std::uint8_t> bytes);
    // Sends bytes as if typed (bytesToSend).
    void send(QByteArray bytes);

    void setConfirmPaste(ConfirmPaste confirm) { confirmPaste_ = std::move(confirm); }
    // Whether the program has bracketed paste on; none: it has not.
    void setBracketedPasteSource(std::function<bool()> source) { bracketedPaste_ = std::move(source); }

    // The paste action: the clipboard's text, reviewed, confirmed and sent as above. Nothing for an empty
    // clipboard.
    void paste();
    // Puts the selected text on the clipboard; nothing without a selection.
    void copySelection();
    QString selectedText() const;
    void selectAll();

    // Shows the find field (Ctrl+Shift+F), and finds `term` (case-insensitive) in the scrollback and on the
    // screen: an older match than the one selected (or the newest, from the bottom), or a newer one. Selects
    // and scrolls to the match; returns whether there was one.
    void showFind();
    using Direction = TerminalSelection::Direction;
    bool find(const QString &term, Direction direction);
    QLineEdit *findField() const;

    // Whether the cursor is drawn at all (a terminal whose session is over shows none).
    void setCursorShown(bool shown);

    const TerminalScreen &screen() const { return screen_; }
    int columns() const { return screen_.columns(); }
    int rows() const { return screen_.rows(); }
    QSizeF cellSize() const { return painter_.cellSize(); }
    // The number of the line drawn at the top (see TerminalScreen).
    std::int64_t topLine() const;
    bool isAtBottom() const;

signals:
    void bytesToSend(const QByteArray &bytes);
    void sizeChanged(int columns, int rows);
    void titleChanged(const QString &title);
    void linkRequested(const QString &address);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The terminal's own keys (see above); true when the key was one.
    bool ownShortcut(QKeyEvent *event);
    void sendPaste(const TerminalPaste::Review &review);
    void updateScrollRange(std::optional<std::int64_t> keepTop);
    void scrollToBottom();
    void applyPalette();

    TerminalScreen screen_;
    TerminalPainter painter_;
    TerminalSelection selection_;
    ConfirmPaste confirmPaste_;
    std::function<bool()> bracketedPaste_;
    bool cursorShown_ = true;
    TerminalFindField *findField_ = nullptr;
};

} // namespace corvane
