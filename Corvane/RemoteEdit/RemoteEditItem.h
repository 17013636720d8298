#pragma once

// One server file under remote editing, as the remote-edit model keeps it and the remote-edit sheet shows it:
// its session record, where it stands, and what the model does for it right now (watching its folder,
// waiting to check it, talking to the server). Made, changed and destroyed only by RemoteEditModel, on the
// GUI thread; views read it and follow changed().

#include "Platform/DirectoryWatcher.h"
#include "TransferCore/RemoteEdit/RemoteEditSession.h"
#include "TransferCore/SourceSnapshot.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace corvane {

// Where one file under edit stands.
struct RemoteEditStatus {
    enum class Kind {
        conflict,   // the copy has changes and the server file is no longer what the session last saw
        failed,     // the last check or send failed; `failure` says what happened
        editing,    // opened; nothing sent since, or nothing needed sending
        uploading,  // the copy is being sent
        synced,     // the server holds what was last sent, and the session records it
        remoteGone, // the copy has changes and the server file no longer exists
        unsent,     // the copy holds changes never sent (found at launch, or left by "Done")
    };
    Kind kind = Kind::editing;
    SourceSnapshot remoteNow; // conflict only: what the server holds now
    QString failure;          // failed only: the text shown

    static RemoteEditStatus of(Kind kind) { return {kind, {}, {}}; }
    static RemoteEditStatus conflict(SourceSnapshot remoteNow)
    {
        return {Kind::conflict, std::move(remoteNow), {}};
    }
    static RemoteEditStatus failed(QString text) { return {Kind::failed, {}, std::move(text)}; }

    friend bool operator==(const RemoteEditStatus &, const RemoteEditStatus &) = default;
};

class RemoteEditItem : public QObject {
    Q_OBJECT
public:
    enum class Field { session, status, watcher, pending, isBusy, recheckWanted };
    Q_ENUM(Field)

    // The session's id: the item's identity.
    const Uuid &id() const { return session_.id; }
    const RemoteEditSession &session() const { return session_; }
    const RemoteEditStatus &status() const { return status_; }
    // The server's name when the item was made.
    const QString &serverName() const { return serverName_; }
    // The working copy's folder is watched for saves.
    bool isWatched() const { return watcher_ != nullptr; }
    // A check waits for the end of the quiet spell after the last save.
    bool hasPendingCheck() const { return pending_.isActive(); }
    // A check or one of the user's choices is talking to the server.
    bool isBusy() const { return isBusy_; }
    // A save arrived while busy: a check follows when the busy step ends.
    bool recheckWanted() const { return recheckWanted_; }

signals:
    void changed(corvane::RemoteEditItem::Field field);

private:
    friend class RemoteEditModel;

    RemoteEditItem(RemoteEditSession session, RemoteEditStatus status, QString serverName, QObject *parent);

    // Each stores silently an equal value and otherwise tells of its field.
    void setSession(RemoteEditSession session);
    void setStatus(RemoteEditStatus status);
    void setBusy(bool busy);
    void setRecheckWanted(bool wanted);
    // Always tells: a new watcher, or none.
    void setWatcher(std::unique_ptr<DirectoryWatcher> watcher);
    // (Re)starts the quiet spell; stops it.
    void restartPending();
    void stopPending();

    RemoteEditSession session_;
    RemoteEditStatus status_;
    QString serverName_;
    std::unique_ptr<DirectoryWatcher> watcher_;
    QTimer pending_; // single-shot, precise: fires checkAndSend once the spell ends
    bool isBusy_ = false;
    bool recheckWanted_ = false;
};

} // namespace corvane
