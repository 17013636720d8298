/*
 * Finds the widget that should have the caret when a sheet appears and gives it the focus.
 * focusOnShow() attaches an event filter that calls focusFirstTextField() at each show event; that
 * function uses firstTextField() unless the focus already sits in a text field.
 */
#include "Corvane/Sheets/SheetFocus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace corvane::SheetFocus {

namespace {

bool takesText(const QWidget &widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(&widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(&widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(&widget))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(&widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(&widget) != nullptr;
}

// isVisibleTo() asks whether the widget would show once the sheet does, so the answer is right
// even before the sheet is on screen. The TabFocus bit leaves out widgets that take focus by click
// only.
bool canTakeFocus(const QWidget &widget, const QWidget &sheet)
{
    return widget.isVisibleTo(&sheet) && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus);
}

// Puts the caret in the first text field of the sheet it watches whenever that sheet shows.
class FocusOnShow : public QObject {
public:
    explicit FocusOnShow(QWidget &sheet) : QObject(&sheet), sheet_(sheet) { sheet.installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &sheet_ && event->type() == QEvent::Show)
            focusFirstTextField(sheet_);
        // The event is only observed; returning true would keep it from the sheet.
        return false;
    }

private:
    QWidget &sheet_;
};

} // namespace

QWidget *firstTextField(QWidget &sheet)
{
    // The focus chain runs through every widget of the window in tab order, and back to the sheet.
    for (QWidget *widget = sheet.nextInFocusChain(); widget && widget != &sheet;
         widget = widget->nextInFocusChain()) {
        // The chain covers the whole window, so widgets outside the sheet have to be skipped.
        if (sheet.isAncestorOf(widget) && canTakeFocus(*widget, sheet) && takesText(*widget))
            return widget;
    }
    return nullptr;
}

void focusFirstTextField(QWidget &sheet)
{
    // focusWidget() also reports a child that was given the focus before the window became active,
    // so a field chosen by the opener is kept.
    const QWidget *current = sheet.focusWidget();
    if (current && current != &sheet && takesText(*current))
        return;
    QWidget *field = firstTextField(sheet);
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(field); line && !line->hasSelectedText())
        line->selectAll();
}

void focusOnShow(QWidget &sheet)
{
    // No pointer is kept because the filter is a child of the sheet and is deleted with it.
    new FocusOnShow(sheet);
}

} // namespace corvane::SheetFocus
