#pragma once

// Remote editing in the application: the one remote-edit model over the private "RemoteEdits" folder,
// reaching the saved servers through the connection model and sending its saves through the queue's guarded
// upload, and opening working copies with the desktop's opener.
//
// Lives on the GUI thread; every member is called there and returns at once. What went wrong is said
// through said(), which the application model puts in its messages. The connection model and the queue must
// outlive the controller.

#include "Corvane/Shared/AppMessage.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

class CommandRegistry;
class ConnectionModel;
class FileService;
class QueueModel;
class RemoteEditModel;
class TargetExpectation;

class RemoteEditController : public QObject {
    Q_OBJECT
public:
    // Opens a file of this computer as its name calls for: true when an application was given it, false when
    // it was revealed. Never fails.
    using LocalOpener = std::function<QFuture<bool>(const std::string &path)>;

    RemoteEditController(ConnectionModel &connections, QueueModel &queue, const std::filesystem::path &folder,
                         LocalOpener openLocalFile, QObject *parent = nullptr);
    ~RemoteEditController() override;

    // The files under remote editing; owned here.
    RemoteEditModel &model() const { return *model_; }
    // Registers "Files Being Edited on Servers…" (the model's list shown), owned as "remote editing".
    void registerCommands(CommandRegistry &registry);

    // The live service of the saved server `profileID`, connecting when there is none; fails with notFound
    // "that server is no longer saved", or with the connection's failure.
    QFuture<std::shared_ptr<FileService>> service(const Uuid &profileID);
    // The saved server's name, or "a server".
    QString serverName(const Uuid &profileID) const;
    // Sends the working copy at `localPath` to `remotePath` on the saved server through the queue (policy
    // replace, guarded by `expectation`: a server file changed meanwhile needs attention instead of being
    // replaced) and waits for the job to settle. True only when it completed.
    QFuture<bool> upload(std::string localPath, std::string remotePath, Uuid profileID,
                         TargetExpectation expectation);

signals:
    void said(corvane::AppMessage kind, const QString &text);

private:
    ConnectionModel &connections_;
    QueueModel &queue_;
    LocalOpener openLocalFile_;
    // Last, so that it goes first: its functions reach the members above.
    std::unique_ptr<RemoteEditModel> model_;
};

} // namespace corvane
