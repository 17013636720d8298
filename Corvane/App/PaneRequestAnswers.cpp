/*
 * Builds the object through which the panes' views ask the application for facts and work. Asks
 * that need a return value are virtual functions, answered by AppPaneRequests through guarded
 * pointers. Asks without one are signals, connected with the owner as receiver or context, so each
 * connection ends with its owner. News for the panes, such as changed favorites, comes back
 * through connections that end in the requests object. The caller owns the result, and none of the
 * connections keeps it alive.
 */
#include "Corvane/App/PaneRequestAnswers.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/EditOpenController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/RemoteEntry.h"

#include <QDBusConnection>
#include <QPointer>

namespace corvane {
namespace {

// The facts, each read from its owner while it exists.
class AppPaneRequests final : public PaneRequests {
public:
    explicit AppPaneRequests(AppModel &model)
        : transfers_(&model.transfers()), editOpen_(&model.editOpen()), favorites_(&model.favorites()),
          promiseFolder_(model.promiseDirectory())
    {}

    bool clipboardIsCurrent() const override { return transfers_ && transfers_->clipboardIsCurrent(); }
    QDBusConnection desktopBus() const override
    {
        // QDBusConnection is returned by value, so the missing controller is answered with the
        // shared session bus.
        return editOpen_ ? editOpen_->desktopBus() : QDBusConnection::sessionBus();
    }
    std::filesystem::path promiseFolder() const override { return promiseFolder_; }
    bool isRememberedFolder(const PaneModel &pane) const override
    {
        return favorites_ && favorites_->isServerFavorite(pane);
    }
    QFuture<std::optional<QString>> rememberFolder(PaneModel &pane) override
    {
        // An already finished future without a value lets the caller's continuation run although
        // nobody is left to remember the folder.
        if (!favorites_)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return favorites_->addServerFavorite(pane);
    }

private:
    QPointer<TransfersController> transfers_;
    QPointer<EditOpenController> editOpen_;
    QPointer<FavoritesController> favorites_;
    // A copy taken at construction, so reading it later needs no owner to be alive.
    std::filesystem::path promiseFolder_;
};

void connectTransfers(PaneRequests &requests, TransfersController &transfers)
{
    // The controller is both captured by reference and given as context: its destruction ends the
    // connection, so the lambda never runs on a dangling reference. The signal carries the pane as
    // a pointer that is dereferenced here, so a sender must not pass null.
    QObject::connect(
        &requests, &PaneRequests::dropReceived, &transfers,
        [&transfers](const QList<QUrl> &urls, PaneModel *pane, const std::string &folder,
                     const std::string &location) { transfers.receiveDrop(urls, *pane, folder, location); });
}

void connectEditOpen(PaneRequests &requests, EditOpenController &editOpen, AppMessages &messages)
{
    QObject::connect(
        &requests, &PaneRequests::openLocalEntryRequested, &editOpen,
        [&editOpen, messages = QPointer(&messages)](const RemoteEntry &entry, const std::string &path) {
            // Only the edit controller is the context of this connection, so the messages need
            // their own guard. The entry is opened even when they are gone; the outcome is then
            // not shown.
            const std::optional<QString> failure = editOpen.openLocalEntry(entry, path);
            if (messages)
                messages->setMessage(AppMessage::operationFailure, failure);
        });
    QObject::connect(
        &requests, &PaneRequests::failureReported, &messages,
        [&messages](const QString &message) { messages.setMessage(AppMessage::operationFailure, message); });
}

void connectServers(PaneRequests &requests, AppModel &model)
{
    QObject::connect(&requests, &PaneRequests::promiseFailed, &model.connections(), &ConnectionModel::report);
    ServersController &servers = model.servers();
    QObject::connect(&requests, &PaneRequests::disconnectRequested, &servers,
                     [&servers](const ConnectionProfile &profile) { servers.disconnect(profile); });
    // From here on the direction is reversed: the requests object receives, and destroying it ends
    // the connection while the profiles live on.
    QObject::connect(&model.profiles(), &ProfilesModel::favoritesChanged, &requests,
                     &PaneRequests::favoritesChanged);
}

} // namespace

std::unique_ptr<PaneRequests> answeredPaneRequests(AppModel &model)
{
    // The concrete type is needed only here; the caller gets the base class, and with it the
    // signals and the virtual functions.
    auto requests = std::make_unique<AppPaneRequests>(model);
    connectTransfers(*requests, model.transfers());
    connectEditOpen(*requests, model.editOpen(), model.messages());
    connectServers(*requests, model);
    WindowRequests &window = model.requests();
    QObject::connect(requests.get(), &PaneRequests::quickLookRequested, &window,
                     [&window](const QUrl &url) { window.setQuickLookURL(url); });
    QObject::connect(&model.commandLine(), &CommandLineModel::returnFocusRequestChanged, requests.get(),
                     &PaneRequests::keyboardReturned);
    return requests;
}

} // namespace corvane
