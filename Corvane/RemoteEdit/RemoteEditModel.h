#pragma once

// Remote editing: a server file fetched into a private working folder, opened in an application of this
// computer, watched, and sent back through the transfer queue when it is saved, never over a server file that
// changed meanwhile.
//
// - start fetches the file (RemoteEditWorkspace::start), opens the copy and watches its folder. Every change
//   in the folder restarts a quiet spell of checkDelay; when it ends, checkAndSend compares the copy with
//   what was last sent, reads the server file and lets RemoteEdit::decide choose: send it, nothing to do, a
//   conflict, or the server file gone (RemoteEditSendBack.cpp).
// - Every send is a guarded upload: the queue replaces the server file only when it is still the state the
//   session expects (TargetExpectation), so a change made by someone else after the check, while the job
//   waits in the queue, is never overwritten either. A send that did not arrive is followed by a fresh read
//   of the server file; a confirmed one records the server's new state only when it is the copy that was
//   sent (RemoteEdit::arrivedAsSent), else the item is in conflict.
// - At launch restoreSessions lists the copies whose changes were never sent (and those that cannot be read)
//   as unsent and deletes the working folders of the others.
// - Copies that a desktop would run rather than open (isRunnableName) are never handed to the opener, and a
//   copy is opened only once its execute bits are cleared.
//
// Threads: the model and its items live on the GUI thread and every member is called there. Digests, the
// workspace's disk work and server reads run on the background helper and come back as values; the server's
// service and the upload are the application's functions, answered through futures. Results that arrive for
// an item that has gone are dropped. The operations that talk to the server return a QFuture that finishes
// once their outcome is applied (the application never waits on it; tests do).
//
// Observation: items, isShowing, message and starting emit changed(field) when they change (items on every
// change of the list); each item tells of its own fields.

#include "Corvane/RemoteEdit/RemoteEditItem.h"
#include "Corvane/Threads/Background.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/DirectoryWatcher.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Queue/TargetExpectation.h"
#include "TransferCore/RemoteEdit/RemoteEditWorkspace.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class RemoteEditModel : public QObject {
    Q_OBJECT
public:
    enum class Field { items, isShowing, message, starting };
    Q_ENUM(Field)

    // The live file service of a saved server; fails with the connection's TransferError.
    using ServiceFunction = std::function<QFuture<std::shared_ptr<FileService>>(const Uuid &profileID)>;
    // The display name of a saved server.
    using ServerNameFunction = std::function<QString(const Uuid &profileID)>;
    // Sends the local file to the server path through the transfer queue, replacing what is there only when
    // `expectation` admits it, and answers true once the job completed (false when it did not: refused,
    // failed, paused or cancelled).
    using UploadFunction = std::function<QFuture<bool>(std::string localPath, std::string remotePath,
                                                       Uuid profileID, TargetExpectation expectation)>;
    // Hands a working copy to an application of this computer: true when it was opened, false when it was
    // only shown in the file manager. Called on the GUI thread; must not block.
    using Opener = std::function<bool(const std::string &path)>;
    // Watches a folder and calls back on changes; none when no watch can be made.
    using WatcherFactory = std::function<std::unique_ptr<DirectoryWatcher>(const QString &folder,
                                                                           std::function<void()> onChange)>;

    struct Functions {
        ServiceFunction service;
        ServerNameFunction serverName;
        UploadFunction upload;
        Opener opener;
        WatcherFactory watcher = DirectoryWatcher::make;
    };

    // The quiet spell after the last change before a copy is checked.
    static constexpr std::chrono::milliseconds checkDelay{1200};

    RemoteEditModel(RemoteEditWorkspace workspace, Functions functions, QObject *parent = nullptr);
    ~RemoteEditModel() override;

    // The files under edit, in the order they were started or restored. Owned by the model.
    const std::vector<RemoteEditItem *> &items() const { return items_; }
    RemoteEditItem *item(const Uuid &id) const;
    // The remote-edit sheet is to be shown; the main window clears it when the sheet is dismissed.
    bool isShowing() const { return isShowing_; }
    void setShowing(bool showing);
    // The last notice about opening or watching a working copy; only ever set by the model.
    const std::optional<QString> &message() const { return message_; }
    // One key per start under way: the profile's id as upper-case UUID text, a space, the server path.
    const std::set<QString> &starting() const { return starting_; }
    // Whether a start for `remotePath` of the profile `profileID` is under way.
    bool isStarting(const Uuid &profileID, const std::string &remotePath) const;
    const RemoteEditWorkspace &workspace() const { return workspace_; }
    // Replaces the opener (the application's desktop opener, or a test's).
    void setOpener(Opener opener);

    // Starts editing `remotePath` of `profile`: opens the item that already edits it again, does nothing
    // while the same start is under way, else fetches the file, lists a new `editing` item, watches and opens
    // it. The future holds the failure text to show, none when the edit started or nothing was to be done.
    QFuture<std::optional<QString>> start(const ConnectionProfile &profile, const std::string &remotePath);
    // Once at launch: lists the saved sessions of `profiles` whose copies hold unsent changes (or cannot be
    // read) as `unsent` items, watched but not opened, and deletes the working folders of the others;
    // sessions of servers no longer saved are left alone. Shows the sheet when anything is unsent.
    QFuture<void> restoreSessions(std::vector<ConnectionProfile> profiles);

    // Opens the working copy (also the sheet's "Open again"), unless its name is one that would run.
    void open(RemoteEditItem &item);
    // Watches the copy's folder; without a watch, message says that saves are not noticed.
    void watch(RemoteEditItem &item);
    // Restarts the quiet spell; when it ends, checkAndSend runs.
    void scheduleCheck(RemoteEditItem &item);
    // Whether the working copy holds changes never sent, worked out on the background helper; a copy that
    // cannot be read counts as changed. The future finishes on the GUI thread.
    QFuture<bool> hasUnsentChanges(const RemoteEditItem &item);
    // The sheet's "Done": with unsent changes the item stays (an editing one becomes unsent) and the sheet
    // shows; without, the edit ends.
    QFuture<void> finishEditing(RemoteEditItem &item);
    // Ends the edit at once: the pending check and the watch stop, the working folder is deleted (unsent
    // changes are lost; the server file is not touched) and the item goes. The sheet closes with the last.
    void stopEditing(RemoteEditItem &item);

    // -- Sending back (RemoteEditSendBack.cpp) --
    // The check after a save, and the sheet's "Send now".
    QFuture<void> checkAndSend(RemoteEditItem &item);
    // "Replace theirs with mine" (conflict) and "Put my file back" (remoteGone): sent only while the server
    // file is still what the sheet showed.
    QFuture<void> sendMine(RemoteEditItem &item);
    // "Keep both": the copy goes beside the server file under RemoteEdit::mineCopyPath; the edit ends when
    // it arrived and the copy was not saved again meanwhile (else the item stays, unsent).
    QFuture<void> keepBoth(RemoteEditItem &item);

signals:
    void changed(corvane::RemoteEditModel::Field field);

private:
    // The working copy as it was sent.
    struct SentCopy {
        std::optional<std::string> digest;
        SourceSnapshot state; // size and modification time
    };
    using Done = std::function<void()>;
    using SendDone = std::function<void(std::optional<std::string> digestAsSent)>;

    RemoteEditItem *makeItem(RemoteEditSession session, RemoteEditStatus status, QString serverName);
    // The item while it is still listed; null once it has gone.
    RemoteEditItem *live(const QPointer<RemoteEditItem> &item) const;
    void setMessage(QString text);
    void endStart(const QString &key);

    // What a read of the server file found: its state (none when nothing is there), and whether the server
    // keeps the modification times a transfer gives its files.
    struct RemoteRead {
        std::optional<SourceSnapshot> state;
        bool keepsTimes = false;
    };

    // Calls `next` on the GUI thread with the server's service, or why there is none.
    void withService(const Uuid &profileID, std::function<void(Outcome<std::shared_ptr<FileService>>)> next);
    // Reads the server file at `path`; a failure means the server could not be reached or read.
    void readRemote(const Uuid &profileID, const std::string &path,
                    std::function<void(Outcome<RemoteRead>)> next);
    // The working copy's digest, none when it cannot be read.
    void digestCopy(const RemoteEditItem &item, std::function<void(std::optional<std::string>)> next);

    void checkWithDigest(QPointer<RemoteEditItem> item, std::optional<std::string> digest, Done done);
    void endCheck(RemoteEditItem &item);
    void send(RemoteEditItem &item, std::string remotePath, TargetExpectation expectation, SendDone done);
    void afterUpload(QPointer<RemoteEditItem> item, std::string remotePath, TargetExpectation expectation,
                     SentCopy sent, bool arrived, SendDone done);
    void afterRefusedUpload(QPointer<RemoteEditItem> item, const std::string &remotePath,
                            const TargetExpectation &expectation, SendDone done);
    void confirmSend(QPointer<RemoteEditItem> item, std::string remotePath, SentCopy sent, RemoteRead arrived,
                     std::optional<std::string> digestAfter, SendDone done);
    void sendMineAfterRead(QPointer<RemoteEditItem> item, std::optional<SourceSnapshot> expected,
                           std::optional<SourceSnapshot> now, Done done);

    RemoteEditWorkspace workspace_;
    Functions functions_;
    std::shared_ptr<LocalFileService> local_ = std::make_shared<LocalFileService>();
    std::vector<RemoteEditItem *> items_;
    bool isShowing_ = false;
    std::optional<QString> message_;
    std::set<QString> starting_;
};

} // namespace corvane
