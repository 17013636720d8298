/*
 * Supplies the display title and the group heading of a command. Both functions first turn the
 * command into its position in the catalogue: title uses it as an index into one table, and group
 * compares it with fixed numbers. Both therefore depend on the catalogue's order, and a command
 * inserted in the middle calls for a new title at the same place and for new numbers in group.
 */
#include "TransferCore/Commands/AppCommand.h"

namespace corvane {

namespace {

// The entry at position 0 is "View". An entry missing at the end still compiles and leaves an
// empty title; one too many does not compile.
constexpr std::array<std::string_view, appCommandCount> titles{
    "View",
    "Edit",
    "Copy to the other pane",
    "Move to the other pane",
    "New folder",
    "Delete",
    "Pack",
    "Unpack",
    "Rename many",
    "Change attributes",
    "Checksums",
    "View in Corvane",
    "Pack into the other pane",
    "Unpack into the other pane",
    "Copy",
    "Cut",
    "Paste",
    "Copy names",
    "Copy paths",
    "Select all",
    "Deselect all",
    "Mark and move down",
    "Mark item",
    "Select same extension",
    "Deselect same extension",
    "Restore previous selection",
    "Switch pane",
    "Swap panes",
    "Same folder in both panes",
    "Show in left pane",
    "Show in right pane",
    "Back",
    "Enclosing folder",
    "Refresh",
    "Filter the listing",
    "New tab",
    "Close tab",
    "Open",
    "Calculate folder sizes",
    "Go to folder",
    "Find files",
    "Branch view",
    "Directory tree",
    "Synchronised browsing",
    "Side by side or stacked",
    "Fill the window",
    "Names only",
    "Compare directories",
    "Compare files by content",
    "Synchronise folders",
    "Preview",
    "Rename",
    "New file",
    "Sort by name",
    "Sort by extension",
    "Sort by date",
    "Sort by size",
    "Details",
    "Forward",
    "Go to the root folder",
    "Open folder in a new tab",
    "Next tab",
    "Previous tab",
    "Keyboard reference",
    "Quit Corvane",
    "Command line",
    "Put the name in the command line",
    "Put the full path in the command line",
    "Put the folder in the command line",
    "Copy here under another name",
    "Delete without the Trash",
    "Volumes",
    "Quick view in the other pane",
    "Do not sort",
    "Show or hide the servers",
    "New server",
    "Disconnect",
    "Create a symbolic link",
    "Thumbnails",
    "Show or hide hidden files",
    "Test an archive",
    "Open a terminal here",
    "Edit the comment",
    "Open the menu",
    "Context menu",
    "File menu",
    "View menu",
    "Panes menu",
    "Help menu",
    "Larger thumbnails",
    "Smaller thumbnails",
    "Send to",
    "Go to the queue and back",
};

} // namespace

std::string_view title(AppCommand command)
{
    return titles[position(command)];
}

std::string_view group(AppCommand command)
{
    const std::size_t at = position(command);
    // These belong to Files although they lie beyond its range below: 51 is "Rename", 70 "Delete
    // without the Trash". Without a case here they would fall through to the last return.
    switch (at) {
    case 51:
    case 52:
    case 69:
    case 70:
    case 77:
    case 80:
    case 82:
    case 91:
        return "Files";
    default:
        break;
    }
    if (at <= 13)
        return "Files";
    // Positions up to 13 have already returned, so this covers 14 ("Copy") to 18 ("Copy paths").
    if (at <= 18)
        return "Clipboard";
    if (at <= 25)
        return "Selection";
    if (at >= 47 && at <= 50)
        return "Comparing";
    // A command appended to the catalogue also lands here until it gets a case above.
    return "Panes and navigation";
}

} // namespace corvane
