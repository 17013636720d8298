#pragma once

// The frame the small file-operation sheets share: a window-modal dialog whose column holds the headline
// title, the sheet's own rows (12 apart, 20 of margin), the last failure in red and selectable, and a
// trailing row of "Cancel" (Escape) then the default button (Return). A sheet takes its starting values and
// its action as arguments; the action may touch a disk or a server, so it runs on the background helper and
// its failure comes back here as text. The sheet does not disable itself while an action runs; only the
// outcome of the latest confirmation is taken, and nothing once the sheet has closed. GUI thread only.

#include "Corvane/Threads/Background.h"

#include <QDialog>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class SheetFrame : public QDialog {
    Q_OBJECT
public:
    // Runs on the background helper; none on success, else the text to show.
    using Action = std::function<std::optional<QString>()>;
    // Runs on the GUI thread and starts work that reports later: its future finishes on the GUI thread with
    // none on success, else the text to show. A cancelled future shows nothing.
    using AwaitedAction = std::function<QFuture<std::optional<QString>>()>;

    QPushButton *confirmButton() const { return confirmButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }
    QLabel *failureLabel() const { return failureLabel_; }
    // The failure of the last confirmation; empty while there is none.
    QString failure() const;

    void done(int result) override;

protected:
    SheetFrame(const QString &title, const QString &confirmTitle, QWidget *parent);

    // Adds a row of the sheet's own above the failure and the buttons.
    void addRow(QWidget *row);
    void addRow(QLayout *row);
    QVBoxLayout *column() const { return column_; }
    // The trailing row of buttons, for a sheet that puts something in front of them.
    QHBoxLayout *buttonRow() const { return buttonRow_; }
    void setTitle(const QString &title);
    QLabel *titleLabel() const { return title_; }

    // The tool sheets' form: `results` between two dividers, taking the free height, and `status` in front
    // of the buttons, taking the free width; "Cancel" becomes "Close".
    void addResultsAndStatus(QWidget *results, QWidget *status);

    // Runs `action` on the background helper; closes the sheet when it reports no failure, else shows it.
    void runAction(Action action);
    // Starts `action` now and takes its outcome as runAction does.
    void awaitAction(const AwaitedAction &action);

    // For a sheet that closes before its work starts: closes it as accepted, then runs `handOver` on the GUI
    // thread from the event loop, once the sheet is gone (even when nothing holds the sheet any longer).
    void closeAndHandOver(std::function<void()> handOver);

private:
    void showOutcome(const std::optional<QString> &failure);

    QVBoxLayout *column_ = nullptr;
    QHBoxLayout *buttonRow_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *failureLabel_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QPushButton *confirmButton_ = nullptr;
    BackgroundTask task_;
    Generation generation_;
};

// A line of text in the secondary colour, optionally smaller (the callout and caption sizes).
void styleAsSecondary(QLabel *label, double sizeFactor = 1.0);

} // namespace corvane
