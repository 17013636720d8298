#pragma once

// The sheet that asks for one name: renaming or copying an entry, a new folder or file, a saved set of tabs,
// a server group. The name is checked against the file-name rules while it is typed, and the confirm button
// stays off while a rule refuses it. The opener's action gets the name exactly as typed (nothing is trimmed)
// and runs on the background helper, because it may touch a server; its failure shows in red and the sheet
// stays open. An opener whose work already runs in the background by itself (a pane's operations) passes an
// awaited action instead, started on the GUI thread. GUI thread only.

#include "Corvane/Sheets/SheetFrame.h"

#include <functional>
#include <optional>

class QLineEdit;

namespace corvane {

class NameSheet : public SheetFrame {
    Q_OBJECT
public:
    // Runs on the background helper with the name as typed; none on success, else the text to show.
    using Confirm = std::function<std::optional<QString>(const QString &name)>;

    // Runs on the GUI thread with the name as typed and returns the work's future: none on success, else the
    // text to show.
    using AwaitedConfirm = std::function<QFuture<std::optional<QString>>(const QString &name)>;

    NameSheet(const QString &title, const QString &confirmTitle, const QString &name, Confirm onConfirm,
              QWidget *parent = nullptr);
    NameSheet(const QString &title, const QString &confirmTitle, const QString &name,
              AwaitedConfirm onConfirm, QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return nameEdit_; }
    // Why the name as it stands cannot be used; empty when it can.
    QString validationMessage() const;
    // The message shown under the field; empty while none is shown.
    QString shownValidationMessage() const;

    // The rule's message for `name`, or an empty text when the name is acceptable.
    static QString messageFor(const QString &name);

private:
    void updateState();
    void confirm();

    Confirm onConfirm_;
    AwaitedConfirm awaitedConfirm_;
    QLineEdit *nameEdit_ = nullptr;
    QWidget *messageRow_ = nullptr;
    QLabel *messageText_ = nullptr;
};

} // namespace corvane
