#pragma once

// The confirmation of a copy or move between the panes, before anything enters the queue: what goes from
// where to where (the first five names, then how many more; the hidden items of the folder left out when
// everything shown is taken), what happens when a name is already there (or, for a copy into the items' own
// folder, that each is copied beside itself), and what becomes of the source.
//
// The To line names the folder the staged transfer writes to, which stays the one recorded at staging even
// when the destination pane moves on; the pane names and the source folder follow their panes while the
// sheet is open. The chosen policy belongs to this sheet alone: the default in the settings never changes.
// "Copy"/"Move" (Return) hands the policy to the confirm action and then closes the sheet; "Cancel" (Escape)
// closes it and calls nothing. The sheet performs nothing itself. GUI thread only.

#include "Corvane/Pane/PendingTransfer.h"
#include "Corvane/Sheets/SheetFrame.h"

#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;

namespace corvane {

class ElidedLabel;

class TransferConfirmSheet : public SheetFrame {
    Q_OBJECT
public:
    // Runs on the GUI thread with the chosen policy, before the sheet closes.
    using Confirm = std::function<void(ConflictPolicy policy)>;

    // The names shown before the remainder line.
    static constexpr std::size_t shownItemLimit = 5;

    TransferConfirmSheet(PendingTransfer pending, Confirm onConfirm, QWidget *parent = nullptr);

    const PendingTransfer &pending() const { return pending_; }
    // The policy confirming would hand on now.
    ConflictPolicy policy() const { return policy_; }

    // -- What the sheet shows, as the user reads it --
    QString title() const;
    QString fromText() const;
    QString toText() const;
    QStringList itemTexts() const;
    // "and <n> more", or empty when every item is listed.
    QString remainderText() const;
    // The pop-up of the five policies; null in the same-folder case.
    QComboBox *policyMenu() const { return policyMenu_; }
    // The line about names already in the destination; null when it is not shown.
    QLabel *availabilityLine() const { return availability_; }
    // The same-folder note; null when the policy is asked instead.
    QLabel *sameFolderNote() const { return sameFolderNote_; }
    // The line under the title that says how many hidden items of the folder are not included; null when
    // none are left out.
    QLabel *hiddenNote() const { return hiddenNote_; }

    // A pane's name as the sheet shows it: the server's while it shows one, else its own title.
    static QString displayName(const PaneModel &pane);
    // The label of a policy in the pop-up.
    static QString policyLabel(ConflictPolicy policy);

private:
    void addRoute();
    void addItems();
    void addNamesQuestion();
    void followPanes();
    void showRoute();

    PendingTransfer pending_;
    Confirm onConfirm_;
    ConflictPolicy policy_;
    ElidedLabel *from_ = nullptr;
    ElidedLabel *to_ = nullptr;
    std::vector<ElidedLabel *> items_;
    QLabel *remainder_ = nullptr;
    QComboBox *policyMenu_ = nullptr;
    QLabel *availability_ = nullptr;
    QLabel *sameFolderNote_ = nullptr;
    QLabel *hiddenNote_ = nullptr;
};

} // namespace corvane
