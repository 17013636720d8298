#pragma once

// The sheet that edits the comment of one local entry: a field that grows with the text from 3 to 8 lines
// (then scrolls), a hint, and "Save", always enabled. The opener's action gets the text exactly as typed
// (spaces and line ends kept; an empty text removes the comment) and runs on the background helper, since it
// writes to the disk; its failure shows in red, and the sheet stays open with the typed text. Return saves;
// Shift+Return or Alt+Return starts a new line. GUI thread only.

#include "Corvane/Sheets/SheetFrame.h"

#include <functional>
#include <optional>
#include <string>

class QPlainTextEdit;

namespace corvane {

class CommentSheet : public SheetFrame {
    Q_OBJECT
public:
    // Runs on the background helper with the text as typed; none on success, else the text to show.
    using Save = std::function<std::optional<QString>(const QString &text)>;

    static constexpr int fieldWidth = 380;
    static constexpr int fewestLines = 3;
    static constexpr int mostLines = 8;

    CommentSheet(const QString &name, const QString &text, Save onSave, QWidget *parent = nullptr);

    QPlainTextEdit *commentEdit() const { return edit_; }
    QLabel *hintLabel() const { return hint_; }
    // The text as typed.
    QString text() const;
    // The lines the field shows without scrolling.
    int shownLines() const { return shownLines_; }

    // The save a pane gives an entry at `path` (none for an entry without one): the comment is written to
    // the entry's "user.xdg.comment" attribute, and a failure answers with the system's text for the error.
    static Save savingTo(std::optional<std::string> path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitField();

    QPlainTextEdit *edit_ = nullptr;
    QLabel *hint_ = nullptr;
    Save onSave_;
    int shownLines_ = 0;
};

} // namespace corvane
