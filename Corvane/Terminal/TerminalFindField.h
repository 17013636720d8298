#pragma once

// The terminal's find field, floating at the top right of the terminal: Enter finds an older match,
// Shift+Enter a newer one, Escape hides the field and gives the keys back to the terminal.

#include <QLineEdit>

namespace corvane {

class TerminalFindField : public QLineEdit {
    Q_OBJECT
public:
    explicit TerminalFindField(QWidget *parent);

    // Shows the field at the top right of `area`, with its text selected and the keys in it.
    void showIn(const QRect &area);
    // Keeps the field at the top right of `area`.
    void place(const QRect &area);

signals:
    void findRequested(const QString &term, bool newer);
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace corvane
