#pragma once

// The commands of the main window itself: what it shows beside the panes (the sidebar, quick view, only the
// focused side), the keyboard taken into the transfer queue and back, the sheets it opens (the hotlist, the
// key reference, the drives, a new connection, the name of a new tab layout), and Quit. Each raises a request
// of the window (WindowRequests), which the window follows, or ends the application on the next turn of the
// event loop.
//
// The requests outlive every command registered here. GUI thread only.

namespace corvane {

class CommandRegistry;
class WindowRequests;

// Registers the window's commands, owned as "window".
void registerWindowCommands(CommandRegistry &registry, WindowRequests &requests);

} // namespace corvane
