#pragma once

// The pieces every question view is made of: the named text styles, labels that show their text as plain
// text, buttons bound to no key, the column with its margins and fixed width, and the button row with
// "Cancel" at the leading end. GUI thread.

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

#include <initializer_list>

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QPalette;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace corvane::PromptParts {

enum class TextStyle { headline, body, callout, subheadline, caption };
enum class Tone { primary, secondary };

// The orange of warnings.
inline const QColor warningColor{255, 149, 0};
// The green of success and of live connections.
inline const QColor successColor{52, 199, 89};
// The red of actions that destroy something.
inline const QColor destructiveColor{215, 0, 21};

QFont font(TextStyle style);
QFont monospacedFont(TextStyle style);

// A label that shows `text` verbatim (never as rich text), wrapping when `wraps`.
enum class Wrap : bool { no = false, yes = true };
QLabel *label(const QString &text, TextStyle style, Tone tone = Tone::primary, Wrap wraps = Wrap::yes);

// A title beside a system symbol, in the headline style, drawn in `color` (the ordinary text colour when
// invalid).
QWidget *symbolTitle(const QString &symbolName, const QString &title, QColor color = {});

// A button that Return never presses unless it is made the default explicitly.
QPushButton *button(const QString &text);

// Makes `answer` the question's default: marked, with the keyboard when `view` gets it, and pressed by Enter.
// Every button of `view` takes Enter while it has the keyboard itself, so that Tab, then Enter, chooses the
// button that Tab reached. Call it once the buttons are in `view`.
void makeDefault(QWidget &view, QPushButton &answer);

// Draws the button's text in the red of destructive actions.
void styleDestructive(QAbstractButton &button);

// A flat button drawn as a link (the palette's link colour, greyed while disabled, no frame, a pointing
// hand), bound to no key.
QPushButton *linkButton(const QString &text);

// The secondary text colour of `palette`.
QColor secondaryColor(const QPalette &palette);

// The view's column: items at the leading edge, `spacing` apart, `margin` on every side, `width` wide.
QVBoxLayout *column(QWidget &view, int width, int spacing = 12, int margin = 20);

// A row of "Cancel", flexible space, then `others` at the trailing end.
QHBoxLayout *buttonRow(QPushButton *cancel, std::initializer_list<QPushButton *> others);

// A one-pixel line in the palette's mid colour: across (horizontal) or, 16 high, between items of a row.
QFrame *divider(Qt::Orientation orientation = Qt::Horizontal);

// Sets the informative text of `box` to be shown verbatim, never as rich text (a message box guesses the
// format of its informative text otherwise), wrapping no narrower than a line of a few words.
void setPlainInformativeText(QMessageBox &box, const QString &text);

// A row of a secondary label and its value.
QHBoxLayout *labelledRow(const QString &label, QWidget *value);

} // namespace corvane::PromptParts
