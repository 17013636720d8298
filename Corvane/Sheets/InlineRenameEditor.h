#pragma once

// The one-line field that takes the place of an entry's name in a pane's full list while the entry is renamed
// in place. It shows the name with the part before its extension selected (the whole name for a folder, or
// when nothing would remain), takes the keyboard focus by itself once it first shows, and ends in exactly
// one call: committed with the new name, or cancelled. It never checks the name; its opener's rename does.
//
// How an edit ends: Return commits a changed, non-empty text and cancels otherwise; Escape cancels; losing
// the focus (a click elsewhere) does what Return does. A change of Unicode normalisation alone is no change,
// and the text is passed on exactly as typed, spaces included. After the first ending nothing else is
// called, so the focus loss that follows Return or Escape, or the field's removal, calls nothing.
//
// The window losing its activation, or a popup menu taking the focus, is no end of the edit. Neither is the
// field's removal by its opener (detach()), which is how a listing that is rebuilt under the field takes it
// away without deciding the edit for the user.
//
// GUI thread only.

#include <QLineEdit>

namespace corvane {

class InlineRenameEditor : public QLineEdit {
    Q_OBJECT
public:
    // Whether the first selection spans the whole name or only the part before the extension.
    enum class Selection { beforeExtension, wholeName };

    // What an open field holds, to carry an edit over into a new field when the listing is rebuilt.
    struct Snapshot {
        QString text;
        int selectionStart = 0;
        int selectionLength = 0;
        bool finished = false;
    };

    InlineRenameEditor(const QString &initialName, Selection selection, QWidget *parent = nullptr);

    const QString &initialName() const { return initialName_; }
    // The selection applied when the field takes the focus, in UTF-16 code units from the start.
    int initialSelectionLength() const { return initialSelectionLength_; }
    // Whether the field asked for the focus already (it does so once in its life).
    bool hasFocused() const { return hasFocused_; }
    // Whether the edit has ended (by a call, or by detach()).
    bool isFinished() const { return finished_; }

    // The length of the first selection for `name`: the name without its extension by the platform's rule
    // (a leading dot alone is no extension; "report.final.pdf" gives "report.final"), or the whole name
    // when `selection` asks for it or nothing would remain.
    static int selectionLengthFor(const QString &name, Selection selection);

    // Ends the edit without a call; the opener is about to take the field away.
    void detach();

    Snapshot snapshot() const;
    // Takes over an edit from an earlier field: its text and selection (applied when this field takes the
    // focus), and its end when it had ended (then it does not take the focus).
    void resume(const Snapshot &snapshot);

signals:
    // Exactly one of these is emitted, once.
    void committed(const QString &newName);
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void end(const QString &text);
    void cancel();
    void takeFocus();

    QString initialName_;
    int initialSelectionStart_ = 0;
    int initialSelectionLength_ = 0;
    bool hasFocused_ = false;
    bool finished_ = false;
};

} // namespace corvane
