#pragma once

// The file operations of one pane on what it shows: make a folder or an empty file, copy an entry beside
// itself, rename, set permissions, delete, move to the Trash, move into another folder of the same back-end,
// and batch renames with their undo. It takes the pane it works in and acts through the pane's service and
// folder of the moment each operation starts. GUI thread only.
//
// Each operation returns a future that finishes on the GUI thread with a text for the user, shown unchanged,
// or none when the operation did all it was asked; none raises. Names are tested with PathSafety::checkName
// first, and a refusal found before anything changed comes back at once. File-service calls run on the
// background helper, one after another, through the service the operation took when it started; when the
// work is done the pane is listed again keeping its entries (reload(true)), and then some operations put the
// cursor on the name they made. Operations on several items never stop at a failed one: the text counts the
// failures and joins their lines "<name>: <failure text>" with "; ". Nothing is ever overwritten: a target
// is renamed onto only when the back-end said nothing is there (NameAvailability), whatever the back-end's
// own rename would do.

#include "Corvane/Pane/PaneWhereabouts.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Rename/RenamePlan.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class PaneNavigation;
class PaneSelection;

class PaneOperations : public QObject {
    Q_OBJECT
public:
    using OperationText = std::optional<std::string>;
    using RenamePairs = std::vector<std::pair<std::string, std::string>>;

    // Works where `where` says; lists the pane again through `navigation` and focuses through `selection`.
    PaneOperations(PaneWhereabouts where, PaneNavigation &navigation, PaneSelection &selection,
                   QObject *parent = nullptr);

    QFuture<OperationText> makeFolder(const std::string &name);
    // An empty file (created exclusively); only in a folder on this computer.
    QFuture<OperationText> makeFile(const std::string &name);
    // A copy of `name` in `folder` (the location when absent) named `newName`: a file or a whole tree, links
    // as links, every item created exclusively; only on this computer.
    QFuture<OperationText> copyBeside(const std::string &name, const std::string &newName,
                                      std::optional<std::string> folder = std::nullopt);
    // Renames an entry inside its folder; the cursor follows it. A target that exists, or whose existence
    // could not be checked, is refused, except for a change of letter case only.
    QFuture<OperationText> rename(const RemoteEntry &entry, const std::string &newName);
    QFuture<OperationText> setPermissions(std::uint16_t mode, const RemoteEntry &entry);
    QFuture<OperationText> deletePermanently(const std::vector<RemoteEntry> &entries);
    // Moves the entries to the Trash. A server or an archive has none: there they are deleted for good (the
    // confirmation says so). On this computer an item whose volume has no Trash stays, with advice to delete
    // it without the Trash.
    QFuture<OperationText> moveToTrash(const std::vector<RemoteEntry> &entries);
    // Moves items of this back-end into `folder` by renaming them, only when every name is free there:
    // checks all of them first and moves nothing when one is taken or cannot be checked.
    QFuture<OperationText> moveIntoFolder(const std::vector<std::string> &sources, const std::string &folder);
    // What the pane's service can do. Does not block.
    Capabilities fetchCapabilities() const;
    // Whether something is at `path`, asked of the pane's service of this moment; false on any failure.
    QFuture<bool> itemExists(const std::string &path);

    // Carries out a planned batch rename in the location (RenameRun, through the service and folder of this
    // moment) and remembers what completed in lastRenameBatch while the pane stays in that folder. The text
    // counts the files that could not be renamed and names the first three.
    QFuture<OperationText> renameBatch(const std::vector<RenamePlan::Entry> &entries);
    // Renames the last batch back, as a batch of its own that cannot be undone in turn.
    QFuture<OperationText> undoLastRename();
    // The renames of the last batch, from and to; emptied when the pane's folder changes. Every assignment
    // emits lastRenameBatchChanged.
    const RenamePairs &lastRenameBatch() const { return lastRenameBatch_; }
    void setLastRenameBatch(RenamePairs renames);

signals:
    void lastRenameBatchChanged();

private:
    // How an operation ended: its text, whether the pane is listed again, the name to focus then.
    struct OperationEnd {
        OperationText text;
        bool reloads = true;
        std::optional<std::string> focus;

        // Nothing was changed: the text comes back without a listing.
        static OperationEnd refusal(std::string text) { return {std::move(text), false, std::nullopt}; }
        // Work was done, all of it when `text` is absent: the pane is listed again, then `focus` gets the
        // cursor.
        static OperationEnd done(OperationText text = std::nullopt,
                                 std::optional<std::string> focus = std::nullopt)
        {
            return {std::move(text), true, std::move(focus)};
        }
    };
    QFuture<OperationText> runOperation(std::function<OperationEnd(std::stop_token)> work);
    void endOperation(const std::shared_ptr<QPromise<OperationText>> &promise, OperationEnd end);
    QFuture<OperationText> removeEach(const std::vector<RemoteEntry> &entries, bool toTrash);
    // Whether the pane shows a folder of this computer (not a server, not an archive).
    bool onThisComputer() const;

    const PaneWhereabouts where_;
    PaneNavigation &navigation_;
    PaneSelection &selection_;
    RenamePairs lastRenameBatch_;
};

} // namespace corvane
