#pragma once

// The editor of the styling rules, shown in the settings window's Appearance tab: two notes, the rules as a
// list that can be reordered by dragging, and the buttons "Add a Rule", "Use the Suggested Set" and
// "Remove All". Every edit of a row's field is written through to the model at once (which saves); there is
// no confirm step and no validation of masks or symbol names. Symbol names come from shared settings, so
// they are only ever drawn through the symbol table's rule (SymbolIcons). GUI thread only.

#include "TransferCore/Uuid.h"

#include <QListWidget>
#include <QWidget>

class QPushButton;

namespace corvane {

class StylingModel;
struct StylingRule;

class RowDragList;

class StylingSettings : public QWidget {
    Q_OBJECT
public:
    explicit StylingSettings(StylingModel &styling, QWidget *parent = nullptr);

    // The parts the tests and the settings window reach.
    QListWidget *ruleList() const;
    QPushButton *addButton() const { return add_; }
    QPushButton *suggestedButton() const { return suggested_; }
    QPushButton *removeAllButton() const { return removeAll_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showRules();
    QWidget *makeRow(const StylingRule &rule);
    void updateRow(QWidget *row, const StylingRule &rule);

    StylingModel &styling_;
    RowDragList *list_;
    QPushButton *add_;
    QPushButton *suggested_;
    QPushButton *removeAll_;
};

} // namespace corvane
