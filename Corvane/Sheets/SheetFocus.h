#pragma once

// Where the keyboard is when a sheet opens: the caret in the sheet's first text field, so that "F7, a
// name, Return" makes the folder. The first field is the first widget of the sheet's focus chain that takes
// typed text and can have the focus now (a line edit, a text edit, a spin box or an editable combo box);
// a sheet without one keeps the focus Qt gives it (its default button). Return then does the default
// action and Escape cancels, as the dialog's own keys. GUI thread only.

class QWidget;

namespace corvane::SheetFocus {

// The first text field of `sheet`, or null when it has none.
QWidget *firstTextField(QWidget &sheet);

// Gives the keyboard focus to the first text field of `sheet`, with its whole text selected unless a part of
// it is (a proposed name's stem); does nothing when the sheet has no text field or the focus is already in
// one of its text fields.
void focusFirstTextField(QWidget &sheet);

// Makes `sheet` put the caret in its first text field each time it shows (an event filter owned by it).
void focusOnShow(QWidget &sheet);

} // namespace corvane::SheetFocus
