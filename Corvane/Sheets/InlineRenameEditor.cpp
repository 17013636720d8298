#include "Corvane/Sheets/InlineRenameEditor.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/UnicodeText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace corvane {

InlineRenameEditor::InlineRenameEditor(const QString &initialName, Selection selection, QWidget *parent)
    : QLineEdit(initialName, parent), initialName_(initialName),
      initialSelectionLength_(selectionLengthFor(initialName, selection))
{
    setAccessibleName(tr("New name"));
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
}

int InlineRenameEditor::selectionLengthFor(const QString &name, Selection selection)
{
    if (selection == Selection::wholeName)
        return static_cast<int>(name.size());
    const QString stem = QString::fromStdString(FileNameParts::split(name.toStdString()).stem);
    return stem.isEmpty() ? static_cast<int>(name.size()) : static_cast<int>(stem.size());
}

void InlineRenameEditor::detach()
{
    finished_ = true;
}

InlineRenameEditor::Snapshot InlineRenameEditor::snapshot() const
{
    Snapshot taken{text(), 0, 0, finished_};
    if (hasSelectedText()) {
        taken.selectionStart = selectionStart();
        taken.selectionLength = static_cast<int>(selectedText().size());
    } else {
        taken.selectionStart = cursorPosition();
    }
    return taken;
}

void InlineRenameEditor::resume(const Snapshot &snapshot)
{
    setText(snapshot.text);
    initialSelectionStart_ = snapshot.selectionStart;
    initialSelectionLength_ = snapshot.selectionLength;
    finished_ = snapshot.finished;
    // An edit that has ended waits for its rename and has no more use for the keyboard.
    hasFocused_ = snapshot.finished;
}

void InlineRenameEditor::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        end(text());
        return;
    case Qt::Key_Escape:
        event->accept();
        cancel();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void InlineRenameEditor::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu taking the keyboard for a while leaves the edit open.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    end(text());
}

void InlineRenameEditor::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    if (hasFocused_ || !window())
        return;
    hasFocused_ = true;
    // On the next turn of the event loop, once the view has placed the field; a field removed meanwhile is
    // left alone.
    QTimer::singleShot(0, this, [field = QPointer(this)] {
        if (field)
            field->takeFocus();
    });
}

void InlineRenameEditor::takeFocus()
{
    setFocus(Qt::OtherFocusReason);
    // The window's focus widget is set even while the window is not the active one.
    if (window()->focusWidget() == this)
        setSelection(initialSelectionStart_, initialSelectionLength_);
}

void InlineRenameEditor::end(const QString &typed)
{
    if (finished_)
        return;
    finished_ = true;
    const bool changed = toNFC(typed.toStdString()) != toNFC(initialName_.toStdString());
    if (!typed.isEmpty() && changed)
        emit committed(typed);
    else
        emit cancelled();
}

void InlineRenameEditor::cancel()
{
    if (finished_)
        return;
    finished_ = true;
    emit cancelled();
}

} // namespace corvane
