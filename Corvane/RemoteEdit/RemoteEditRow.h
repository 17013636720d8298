#pragma once

// One file under remote editing as the remote-edit sheet lists it, in two lines: the status symbol, the
// file's name over "<server name> — <remote path>" (cut at its start, so the end of the path stays in
// sight) and the status text (the failure itself for a failed item); below, "Open again" and the buttons
// that lead out of the item's state, or a busy indicator while it is being sent.
//
// The row follows its item: symbol, texts and buttons change with the status. It performs nothing itself:
// a button hands its choice to the sheet. The row is one accessibility element named after the file, the
// server line and the status. GUI thread only; the item must outlive the row.

#include "Corvane/RemoteEdit/RemoteEditItem.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace corvane {

class ElidedLabel;

class RemoteEditRow : public QWidget {
    Q_OBJECT
public:
    // The ways out of a state, as the row's buttons offer them.
    enum class Choice { openAgain, done, sendNow, replaceTheirs, putBack, keepBoth, discard };
    Q_ENUM(Choice)

    // Called on the GUI thread when a button is pressed, with the item and the button's choice.
    using Chosen = std::function<void(RemoteEditItem &item, Choice choice)>;

    RemoteEditRow(RemoteEditItem &item, Chosen chosen, QWidget *parent = nullptr);

    RemoteEditItem &item() const { return item_; }

    // -- What the row shows, as the user reads it --
    // The last component of the remote path (the whole path when it has no "/").
    static QString fileName(const RemoteEditSession &session);
    // "<server name> — <remote path>"
    static QString serverLine(const RemoteEditItem &item);
    // The status text, or the failure itself.
    static QString statusText(const RemoteEditStatus &status);
    // The symbol and its colour for a status.
    static QString symbolName(RemoteEditStatus::Kind kind);
    static QColor symbolColor(RemoteEditStatus::Kind kind);
    // The buttons after "Open again", in order; none while the file is sent.
    static QList<Choice> choicesAfterOpen(RemoteEditStatus::Kind kind);
    // The title of a choice's button.
    static QString choiceTitle(Choice choice);

    // The buttons shown now, in order, and the one for `choice` (null when it is not shown).
    QList<QPushButton *> buttons() const;
    QPushButton *button(Choice choice) const;
    // The symbol name drawn now, and whether the busy indicator shows.
    const QString &shownSymbol() const { return shownSymbol_; }
    bool showsBusyIndicator() const;
    QLabel *statusLabel() const { return status_; }
    ElidedLabel *nameLabel() const { return name_; }
    ElidedLabel *serverLabel() const { return server_; }

private:
    void follow(RemoteEditItem::Field field);
    void showTexts();
    void showSymbol();
    void showChoices();

    RemoteEditItem &item_;
    Chosen chosen_;
    QLabel *symbol_ = nullptr;
    ElidedLabel *name_ = nullptr;
    ElidedLabel *server_ = nullptr;
    QLabel *status_ = nullptr;
    QHBoxLayout *choiceRow_ = nullptr;
    QWidget *busy_ = nullptr;
    QString shownSymbol_;
    std::optional<RemoteEditStatus::Kind> shownChoices_;
};

} // namespace corvane
