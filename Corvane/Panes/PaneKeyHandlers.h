#pragma once

// The keys of a pane's listing. The keys the application's key bindings do not take reach the focused
// pane's listing, where a fixed list of handlers sees them in order: the first handler that takes a key ends
// it, one that passes it on hands it to the next, and after the last the rest of the window sees it. While
// the focused pane renames an entry in place every handler passes every key on, so the rename field gets
// them. Every handler acts on the focused pane (AppModel::focusedPane), whichever pane's listing has the
// keyboard focus.
//
// The handlers keep no state; history moves and the enclosing folder run as tasks that the handler starts
// without waiting for them. GUI thread only.

#include "Corvane/Keyboard/KeyNames.h"

#include <QString>

#include <functional>
#include <vector>

namespace corvane {

class CommandRegistry;
class PaneSides;
class Preferences;
class ShortcutsModel;

// One key press as the handlers see it.
struct PaneKey {
    KeyPress press;
    QString text;              // what the key types, as the key event reports it
    bool isAutoRepeat = false; // a held key repeating
};

struct PaneKeyHandler {
    enum class Phases {
        press,          // the first press only: a held key does not repeat the action
        pressAndRepeat, // also each auto-repeat of a held key
    };
    Phases phases = Phases::press;
    // Whether the handler took the key.
    std::function<bool(const PaneKey &)> handle;
};

// Hands `key` to `handlers` in their order, skipping press-only handlers for an auto-repeat; whether one of
// them took it.
bool runPaneKeyHandlers(const std::vector<PaneKeyHandler> &handlers, const PaneKey &key);

// What the handlers act on: the focused pane, the preferences and shortcuts they read, and the command
// registry, through which the keys open, edit, preview, copy and move as the commands do. They must outlive
// the handlers.
struct PaneKeyModels {
    PaneSides &sides;
    Preferences &preferences;
    ShortcutsModel &shortcuts;
    CommandRegistry &commands;
};

// The handlers of a pane's listing in their order, acting on `models`.
std::vector<PaneKeyHandler> paneKeyHandlers(PaneKeyModels models);

} // namespace corvane
