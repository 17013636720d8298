#pragma once

// Editing, opening and previewing the file under the focused pane's cursor: a server file goes to remote
// editing or to the preview cache, a file of this computer to the desktop by its kind. A file that would run
// rather than open is never handed on.
//
// Lives on the GUI thread; every member is called there and returns at once. What went wrong later is said
// through said(), which the application model puts in its messages. The models given must outlive the
// controller.

#include "Corvane/Shared/AppMessage.h"
#include "TransferCore/RemoteEntry.h"

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

class AppMessages;
class CommandRegistry;
class ConnectionProfile;
class PaneModel;
class PaneSides;
class PreviewModel;
class RemoteEditModel;
class WindowRequests;

class EditOpenController : public QObject {
    Q_OBJECT
public:
    EditOpenController(PaneSides &sides, WindowRequests &requests, PreviewModel &preview,
                       RemoteEditModel &remoteEdits, QObject *parent = nullptr);
    ~EditOpenController() override;

    // The edit command on the focused pane's one file: a server file (of a saved server) starts a remote edit
    // in a task, and the notice tells of it: "Fetching…" while the copy comes, then that it is open in the
    // editor, or, when it fails, the failure text instead; a file of this computer is opened as
    // openLocalEntry does.
    // Returns at once the text to show: the refusal for a runnable name (both sides) or, here, an execute
    // bit; the shown-in-the-file-manager text for a name that is only revealed; else none (also when there is
    // no one file to edit). Callers store it in operationFailure.
    std::optional<QString> editItem();
    // Opens `entry` of this computer at `path`: a runnable name or an execute bit (as listed, then as the
    // disk shows it on the background helper) is refused, anything else goes as its name calls for (the open
    // disposition); a folder goes to xdg-open. Returns at once the text to show: the refusal, the text of a
    // file that is only revealed, or none. What the disk says later is said as an operation failure.
    std::optional<QString> openLocalEntry(const RemoteEntry &entry, const std::string &path);
    // Opens a file of this computer as its name calls for (DesktopOpen::openLocalFile, on the background
    // helper): true when an application was given it, false when it was revealed. Never fails.
    QFuture<bool> openLocalFile(const std::string &path);
    // The open command on the focused pane: the parent row goes to the enclosing folder; one folder, archive
    // (on this computer, outside an archive) or entry of a flat listing opens in the pane; a plain file of
    // this computer goes to xdg-open when, looked at again on the disk just before, it is a regular file
    // with no execute bit and no runnable name; everything else goes to the preview. Several targets do
    // nothing. A desktop that cannot start xdg-open gets the failure alert. Returns at once.
    void openItem();
    // Raised by every preview asked for; a server file's fetch that finishes under an older number is
    // dropped.
    std::int64_t previewRequest() const { return previewRequest_; }
    // The preview command on the focused pane's first target when it is a file: this computer's file goes to
    // quickLookURL at once, a server file or one inside an archive through previewRemoteFile.
    void previewItem();
    // Raises previewRequest and fetches `entry` of `pane`'s folder through the preview cache; once done, sets
    // quickLookURL to the copy (none when nothing was fetched) unless a newer preview was asked for. Finishes
    // on the GUI thread when done; never fails.
    QFuture<void> previewRemoteFile(PaneModel &pane, const RemoteEntry &entry);
    // The bus on which files are revealed in the file manager: the session bus unless a test gives another.
    QDBusConnection desktopBus() const;
    void setDesktopBus(QDBusConnection bus);

    // Registers Edit, Open and Preview, owned as "edit and open"; what Edit cannot do goes to `messages` as
    // an operation failure, and an Edit that works takes the last one back.
    void registerCommands(CommandRegistry &registry, AppMessages &messages);

signals:
    void said(corvane::AppMessage kind, const QString &text);
    // A text said earlier that no longer holds, taken back unless a newer one replaced it.
    void withdrawn(corvane::AppMessage kind, const QString &text);

private:
    void startRemoteEdit(const ConnectionProfile &profile, const std::string &name, const std::string &path);

    PaneSides &sides_;
    WindowRequests &requests_;
    PreviewModel &preview_;
    RemoteEditModel &remoteEdits_;
    std::int64_t previewRequest_ = 0;
    std::optional<QDBusConnection> desktopBus_;
};

} // namespace corvane
