#pragma once

// The user's button bar as buttons of a window toolbar: one button per button of the bar, in bar order,
// each always enabled. A button shows its symbol (through the symbol table, never as a path); its help
// text and accessible name are its tooltip, shown as plain text, so markup or "&" in a shared bar file is
// shown as it stands and never rendered or turned into a keyboard shortcut.
//
// Pressing one: a command goes to the command registry at once, as its key would; a jump sends the
// focused pane to its path (within whatever that pane browses then) and returns before the pane has
// arrived. GUI thread only.

#include "TransferCore/Commands/ToolbarItem.h"

#include <QObject>

#include <vector>

class QAction;
class QToolBar;

namespace corvane {

class CommandRegistry;
class PaneSides;
class ToolbarModel;

class ToolbarButtons : public QObject {
    Q_OBJECT
public:
    // The buttons of `bar` go into `toolbar` before `before` (an action of that toolbar), while the bar is
    // shown (visible and not empty). The bar, the registry and the sides outlive the buttons.
    ToolbarButtons(const ToolbarModel &bar, CommandRegistry &commands, PaneSides &sides, QToolBar &toolbar,
                   QAction *before);

    // The buttons' actions, in bar order; empty while the bar is not shown.
    const std::vector<QAction *> &actions() const { return actions_; }

    // `text` for a button's title: each "&" doubled, so that none makes a keyboard shortcut.
    static QString literalText(const QString &text);
    // `text` as a help text that is shown as it stands, never as markup.
    static QString plainToolTip(const QString &text);

private:
    void showButtons();
    // What pressing `item` does.
    void run(const ToolbarItem &item);

    const ToolbarModel &bar_;
    CommandRegistry &commands_;
    PaneSides &sides_;
    QToolBar &toolbar_;
    QAction *before_;
    std::vector<QAction *> actions_;
};

} // namespace corvane
