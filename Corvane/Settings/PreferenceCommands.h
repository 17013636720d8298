#pragma once

// The commands that change a setting of how the panes are shown: the panes side by side or stacked, and the
// size of the thumbnails (in steps of 16 points, from 48 to 160).
//
// The preferences outlive every command registered here. GUI thread only.

namespace corvane {

class CommandRegistry;
class Preferences;

// Registers those commands, owned as "preferences".
void registerPreferenceCommands(CommandRegistry &registry, Preferences &preferences);

} // namespace corvane
