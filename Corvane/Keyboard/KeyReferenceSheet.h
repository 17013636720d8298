#pragma once

// The keyboard reference: "Keyboard reference" over the whole key layout as text (BindingSet::referenceText
// of the bindings in force when the sheet is made), read-only and selectable, in a monospaced area that
// wraps at its width and never scrolls sideways, and "Done", which Return and Escape press too. The sheet
// keeps nothing: the main window makes a new one, with the text made afresh, each time it opens
// (MainWindowSheets, AppModel::keyReferenceRequest). GUI thread only.

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace corvane {

class ShortcutsModel;

class KeyReferenceSheet : public QDialog {
    Q_OBJECT
public:
    // The text area is never smaller than this.
    static constexpr QSize minimumTextSize{520, 360};

    explicit KeyReferenceSheet(const QString &text, QWidget *parent = nullptr);

    QPlainTextEdit *textArea() const { return text_; }
    QPushButton *doneButton() const { return done_; }

    static QString headline();

private:
    QPlainTextEdit *text_ = nullptr;
    QPushButton *done_ = nullptr;
};

// The sheet over the bindings of `shortcuts` as they are now.
KeyReferenceSheet *makeKeyReferenceSheet(const ShortcutsModel &shortcuts, QWidget *parent);

} // namespace corvane
