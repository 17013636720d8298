#pragma once

// The context menu of an entry row in a pane's full list. It is made afresh each time a row asks for it, from
// the row's entry and full path and the pane's state of that moment, and keeps no state of its own.
//
// Which items exist and which are enabled is one pure function (rowMenuItems), so it is tested without a
// popup. The menu's own work is to make the clicked row the target first (the row's preparation: the marks
// stay only when the clicked row is one of them) and then to run the same application action as the key
// command, so menus, keys and the toolbar share one road. A few items act on the clicked row alone, without
// the preparation: "Preview", "Show in File Manager", "Open", "Open With" and "Permissions…".
//
// Files of this computer get more items: "Open" (the open disposition; a runnable name or a file with an
// execute bit is never handed to the desktop), "Open With" (GIO's applications for the file's type; none for
// a runnable), "Tags" (for the row, or for every marked row when the row is marked) and "Services…". A
// server pane, and the inside of an archive, show neither those nor "Preview" and "Show in File Manager":
// their paths name no file of this computer, and these items would hand them over as if they did.
//
// What the local items need of the disk (the applications, the execute bits, the drive link) is read on the
// background helper before the menu shows (RowMenuFacts); everything else is read on the GUI thread when it
// is built. GUI thread only, but for localRowFacts and readDriveItemID.

#include "Platform/OpenWith.h"
#include "TransferCore/Commands/AppCommand.h"
#include "TransferCore/RemoteEntry.h"

#include <QMenu>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CommandRegistry;
class PaneRequests;

namespace RowContextMenu {

enum class Item {
    quickLook,
    reveal,
    open,
    openWith, // a submenu, one item per application
    tags,     // a submenu, one item per standard tag
    sendTo,
    openInDrive,
    copyDriveLink,
    copy,
    cut,
    paste,
    copyToOtherPane,
    moveToOtherPane,
    copyHere,
    createSymbolicLink,
    compress,
    compressToOtherPane,
    extractHere,
    extractToOtherPane,
    newFolder,
    rename,
    permissions,
    remove,
    separator,
};

// One row of the menu.
struct Row {
    Item item = Item::separator;
    QString title; // empty for a separator
    bool enabled = true;
    std::optional<AppCommand> command; // the key command whose action the item runs after the preparation
    friend bool operator==(const Row &, const Row &) = default;
};

// Where the pane's entries lie.
enum class PaneKind {
    thisComputer, // a folder of this computer (a flat listing too)
    insideArchive,
    server,
};

// What the menu is built from.
struct State {
    PaneKind pane = PaneKind::thisComputer;
    RemoteEntry entry;
    bool hasPath = false;         // the pane has a full path for the entry (a flat listing may have none)
    bool pasteEnabled = false;    // pasteIsEnabled
    bool hasApplications = false; // "Open With" has at least one application to offer
    bool hasDriveLink = false;    // driveLink gave a link
};

// The menu's rows, top to bottom. Pure.
std::vector<Row> rowMenuItems(const State &state);

// Whether "Extract Here" and "Extract to Other Pane" are offered for an entry of `kind` named `name`: a file
// whose extension is "zip" in any case, or an archive name the browser opens (tar and its compressed forms,
// 7z, rar).
bool isExtractable(RemoteEntry::Kind kind, std::string_view name);

// "Paste" is enabled while the desktop clipboard still holds what this application's last Copy or Cut wrote,
// and otherwise exactly when it holds at least one local file URL.
bool pasteIsEnabled(bool clipboardIsCurrent, qsizetype clipboardFileURLs);

// The item's web link of a file kept by a synchronised Google Drive folder: none unless `path` contains
// "/Library/CloudStorage/GoogleDrive-" and `readItemID` gives an identifier of ASCII letters, digits, "-" and
// "_" only (at least one).
std::optional<QUrl>
driveLink(const std::string &path,
          const std::function<std::optional<std::string>(const std::string &)> &readItemID);
// The drive's item identifier of `path` from its "com.google.drivefs.item-id#S" extended attribute (up to
// 256 bytes, links followed); none when it cannot be read or is longer. On Linux the name has no namespace,
// so the system refuses it and there is never one. Blocks on the disk.
std::optional<std::string> readDriveItemID(const std::string &path);

// What the items of a file of this computer need of the disk.
struct Facts {
    std::vector<OpenWith::Application> applications; // none for a runnable
    std::optional<QUrl> driveLink;
};
// The facts of the entry of `kind` at `path`: the applications for its type unless it is a runnable (its
// name, or, for anything but a folder, an execute bit that the disk shows now), and its drive link. Blocks on
// the disk: background helper only.
Facts localRowFacts(const std::string &path, RemoteEntry::Kind kind);

// What the menu's items act on besides the application model. Each runs on the GUI thread.
struct Host {
    // Makes the row the target: false when the row has gone from the listing, and then nothing is done.
    std::function<bool()> prepare;
    // The pane's failure alert: a text shows it, none clears it.
    std::function<void(std::optional<QString>)> reportFailure;
    // Opens the permissions sheet for the row alone.
    std::function<void()> editPermissions;
    // The items tags act on: the row alone when it is unmarked, else every marked row in listing order.
    std::function<QList<QUrl>()> shared;
    // Where late outcomes (a launch, a tag change) are delivered; they are dropped once it has gone.
    QObject *context = nullptr;
};

// What the menu's items reach: the key commands, and the panes' requests for quick view, the desktop's file
// manager and opener, and the failure alert of an open. They must outlive the menu.
struct Models {
    CommandRegistry &commands;
    PaneRequests &requests;
};

// Builds the menu of `state` for the row at `path` (none when the pane has no path for it), with the facts
// read for it. The items of a file of this computer act on `path`; the others through `host` and `models`.
// The caller owns the menu.
QMenu *build(const State &state, const std::optional<std::string> &path, Facts facts, Models models,
             Host host, QWidget *parent = nullptr);

} // namespace RowContextMenu
} // namespace corvane
