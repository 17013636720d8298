#pragma once

// The sheet of the files being edited on servers: one row per item of the remote-edit model, in the model's
// order, or a short explanation when nothing is edited; the model's last notice in orange; and "Close"
// (Escape). No button is the default, so Return never discards or replaces anything by accident.
//
// The rows follow the model at once: a status change changes its row, an item that goes takes its row
// along. A button starts the model's operation and returns; the sheet reports nothing itself (failures come
// back through the model, as a failed status or its notice) and disables nothing: the model's own guards
// decide what a second press does. "Discard my changes" first has the working copy digested off the GUI
// thread: a copy without unsent changes goes at once; one with changes, or one that cannot be read, is
// discarded only after the user confirms. The item waiting for that answer is the sheet's only state.
//
// GUI thread only. The model must outlive the sheet.

#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/RemoteEdit/RemoteEditRow.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class RemoteEditSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 600;
    static constexpr int height = 380;

    explicit RemoteEditSheet(RemoteEditModel &model, QWidget *parent = nullptr);
    ~RemoteEditSheet() override;

    // -- What the sheet shows, as the user reads it --
    // The rows, in the model's order.
    QList<RemoteEditRow *> rows() const;
    // The row of an item; null when it has none.
    RemoteEditRow *row(const RemoteEditItem &item) const;
    // The explanation shown instead of the list while nothing is edited.
    QLabel *emptyLabel() const { return empty_; }
    // The model's notice; hidden while there is none.
    QLabel *messageLabel() const { return message_; }
    QPushButton *closeButton() const { return close_; }
    // The item whose discarding waits for the user's answer, and the question; null while none is asked.
    RemoteEditItem *discarding() const;
    QMessageBox *discardQuestion() const { return discardQuestion_; }

    static QString titleText();
    static QString emptyText();
    // The question's title for the file `name`, and its message.
    static QString discardTitle(const QString &name);
    static QString discardMessage();

private:
    void showItems();
    void showMessage();
    void choose(RemoteEditItem &item, RemoteEditRow::Choice choice);
    void requestDiscard(RemoteEditItem &item);
    void askDiscard(RemoteEditItem &item);
    // The item while the model still lists it; null once it has gone.
    RemoteEditItem *live(const QPointer<RemoteEditItem> &item) const;

    RemoteEditModel &model_;
    QScrollArea *list_ = nullptr;
    QVBoxLayout *listRows_ = nullptr;
    QLabel *empty_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *close_ = nullptr;
    QList<RemoteEditRow *> rows_;
    QPointer<RemoteEditItem> discarding_;
    QPointer<QMessageBox> discardQuestion_;
};

} // namespace corvane
