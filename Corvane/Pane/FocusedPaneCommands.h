#pragma once

// The commands of the focused pane and its side that only the pane and its tabs carry out: the prompts and
// sheets a pane asks its view for, the marks, where the pane is, how it lists, and the tabs of the two sides.
// Each acts on the pane (or side) that has the focus when it runs; those that list wait for the next turn of
// the event loop, so that a quick second command (a switch of panes, say) decides where a listing goes.
//
// The sides outlive the controller and every command it registers. GUI thread only.

#include "Corvane/Pane/PaneModel.h"

#include <QObject>
#include <QString>

namespace corvane {

class CommandRegistry;
class PaneSides;

class FocusedPaneCommands : public QObject {
    Q_OBJECT
public:
    explicit FocusedPaneCommands(PaneSides &sides, QObject *parent = nullptr);

    // Registers its commands, owned as "focused pane".
    void registerCommands(CommandRegistry &registry);

    // Asks the view of `pane` for `request` (a prompt) unless the pane shows a server; returns whether it
    // did, so that the caller can say why not.
    static bool raiseOnThisComputer(PaneModel &pane, PaneModel::Request request);

signals:
    // Why a command did nothing, for the notice.
    void refused(const QString &text);

private:
    void registerPrompts(CommandRegistry &registry);
    void registerMarks(CommandRegistry &registry);
    void registerPlaces(CommandRegistry &registry);
    void registerListing(CommandRegistry &registry);
    void registerTabs(CommandRegistry &registry);
    template <typename Step> void onFocusedPaneLater(Step step);

    PaneSides &sides_;
};

} // namespace corvane
