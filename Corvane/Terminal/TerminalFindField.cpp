/*
 * A line edit that starts hidden, is positioned by its caller's rectangle and reports searches and
 * dismissal through signals.
 */
#include "Corvane/Terminal/TerminalFindField.h"

#include <QApplication>
#include <QKeyEvent>

namespace corvane {

namespace {
constexpr int fieldWidth = 240;
constexpr int margin = 6;
} // namespace

TerminalFindField::TerminalFindField(QWidget *parent) : QLineEdit(parent)
{
    setPlaceholderText(tr("Find"));
    setClearButtonEnabled(true);
    setFixedWidth(fieldWidth);
    hide();
    // returnPressed carries no modifiers, so Shift is read from the application.
    connect(this, &QLineEdit::returnPressed, this,
            [this] { emit findRequested(text(), QApplication::keyboardModifiers() & Qt::ShiftModifier); });
}

void TerminalFindField::place(const QRect &area)
{
    // QRect::right() is left + width - 1, hence the + 1: an area 800 wide at 0 puts the field at
    // 554.
    move(area.right() + 1 - width() - margin, area.top() + margin);
}

void TerminalFindField::showIn(const QRect &area)
{
    place(area);
    show();
    raise();
    setFocus(Qt::ShortcutFocusReason);
    selectAll();
}

void TerminalFindField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        emit dismissed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace corvane
