#pragma once

// The questions and the alert a pane puts to the user: the delete confirmation in its two presentations, the
// confirmation of a delete without the Trash, the failure alert "The operation did not finish", and the texts
// that feed the alert (the lock notice, the summary of an attribute change).
//
// Every box is a window-modal QMessageBox, made here and opened by the pane view with open() (never exec()).
// Names and messages are shown as plain text. Each box has exactly one default button, set explicitly, and
// every other button has autoDefault off, so that Return answers only what the default button says. GUI
// thread only.

#include "TransferCore/Attributes/AttributeChange.h"
#include "TransferCore/RemoteEntry.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace corvane::PaneAlerts {

// How the delete confirmation presents its buttons. Both delete through the pane's move to the Trash.
enum class DeletePresentation {
    trash,     // "Delete" is the default button: Return deletes
    permanent, // "Cancel" is the default and "Delete" is marked destructive: Return does not delete
};

// Permanent on a server, inside an archive, or where no Trash serves the pane's folder; else Trash.
DeletePresentation deletePresentation(bool isRemote, bool insideArchive, bool hasTrash);

// "Delete <name>?" for one entry, "Delete <n> items?" for more.
QString deleteQuestion(const std::vector<RemoteEntry> &entries);
// "Delete <name> for good?" for one entry, "Delete <n> items for good?" for more.
QString permanentDeleteQuestion(const std::vector<RemoteEntry> &entries);

// "This tab is locked to <folder>. ..." with the last component of `location` ("/" for the root).
QString lockNotice(const std::string &location);

// The alert's text for the results of an attribute change: none when nothing failed and nothing was left out;
// else how many changed, then how many failed and how many were not attempted, each with at most two of its
// distinct texts in ascending order. The counts count every result, repeats included.
std::optional<QString> attributeSummary(const std::vector<AttributeChange::Result> &results);

// A box with the message and the buttons of the answer, not yet shown. Its Delete button, the answer that
// deletes, is `deleteButton(box)`.
QMessageBox *makeDeleteConfirmation(const std::vector<RemoteEntry> &entries, DeletePresentation presentation,
                                    QWidget *parent);
QMessageBox *makePermanentDeleteConfirmation(const std::vector<RemoteEntry> &entries, QWidget *parent);
QAbstractButton *deleteButton(const QMessageBox &box);

// The failure alert with its one "OK" button; its message is set with setFailureText.
QMessageBox *makeFailureAlert(QWidget *parent);
void setFailureText(QMessageBox &alert, const QString &text);

} // namespace corvane::PaneAlerts
