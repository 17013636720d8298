#pragma once

// Where the command line under the panes may run: only in a plain folder on this machine, never for a pane
// that shows a server, the inside of an archive or a flat recursive listing.

namespace corvane::CommandLineAvailability {

// What the focused pane shows.
struct Pane {
    bool isRemote = false;
    bool isInsideArchive = false;
    bool isFlatListing = false;
};

constexpr bool isAvailable(const Pane &pane)
{
    return !pane.isRemote && !pane.isInsideArchive && !pane.isFlatListing;
}

} // namespace corvane::CommandLineAvailability
