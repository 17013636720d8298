#pragma once

// The menu bar's own commands that no controller owns: the selection lists of the focused pane
// (SelectionLists.h), its listing written out (ListingOutput.h) and the undo of its last batch rename. The
// application model registers them once, owned as "menus", with the models they reach.
//
// GUI thread only. The models must outlive the registry.

class QObject;

namespace corvane {

class AppMessages;
class CommandRegistry;
class OutputPanels;
class PanePlacesController;
class PaneSides;

// What those commands reach, given by reference.
struct PaneOutputModels {
    // What their background work belongs to: once it has gone, a late result is dropped.
    QObject &owner;
    PaneSides &sides;
    AppMessages &messages;
    // Where a list or listing goes or comes from, and which printer.
    OutputPanels &panels;
    // Marks the names a list holds.
    PanePlacesController &panePlaces;
};

void registerPaneOutputCommands(CommandRegistry &registry, const PaneOutputModels &models);

} // namespace corvane
