/*
 * Fills one set of callbacks for the panes' views and installs it on the handoffs of the model's
 * sides. The set travels by value through three helpers, each adding the answers of its owners and
 * returning it, and it is installed only once it is complete. The callbacks that need an owner
 * hold it through a QPointer, so a call made after that owner is destroyed falls back to a
 * default. Two signals run the other way, from the models to the handoffs.
 */
#include "Corvane/App/PaneHandoffAnswers.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Pane/PaneHandoffs.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ServersController.h"
#include "Corvane/Queue/TransfersController.h"
#include "Corvane/RemoteEdit/EditOpenController.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/WindowRequests.h"

#include <QDBusConnection>
#include <QPointer>

namespace corvane {
namespace {

PaneHandoffs::Answers transferAnswers(PaneHandoffs::Answers answers, TransfersController &controller)
{
    const QPointer<TransfersController> transfers(&controller);
    answers.receiveDrop = [transfers](const QList<QUrl> &urls, PaneModel &pane, const std::string &folder,
                                      const std::string &location) {
        if (transfers)
            transfers->receiveDrop(urls, pane, folder, location);
    };
    answers.clipboardIsCurrent = [transfers] { return transfers && transfers->clipboardIsCurrent(); };
    return answers;
}

PaneHandoffs::Answers editOpenAnswers(PaneHandoffs::Answers answers, EditOpenController &controller,
                                      AppMessages &appMessages)
{
    const QPointer<EditOpenController> editOpen(&controller);
    const QPointer<AppMessages> messages(&appMessages);
    // Opening is skipped when either owner is gone, the messages included, because the returned
    // failure goes straight into them.
    answers.openLocalEntry = [editOpen, messages](const RemoteEntry &entry, const std::string &path) {
        if (editOpen && messages)
            messages->setMessage(AppMessage::operationFailure, editOpen->openLocalEntry(entry, path));
    };
    answers.desktopBus = [editOpen] {
        // A connection has to be returned in either case, so without the controller it is the
        // session bus shared by the process.
        return editOpen ? editOpen->desktopBus() : QDBusConnection::sessionBus();
    };
    answers.reportFailure = [messages](const QString &message) {
        if (messages)
            messages->setMessage(AppMessage::operationFailure, message);
    };
    return answers;
}

PaneHandoffs::Answers serverAnswers(PaneHandoffs::Answers answers, AppModel &model)
{
    const QPointer<ConnectionModel> connections(&model.connections());
    const QPointer<FavoritesController> favorites(&model.favorites());
    const QPointer<ServersController> servers(&model.servers());
    // Read once, while the answers are built, unlike the callbacks below, which ask their owner at
    // each call.
    answers.promiseFolder = model.promiseDirectory();
    answers.reportPromiseFailure = [connections](const QString &message) {
        if (connections)
            connections->report(message);
    };
    answers.rememberFolder = [favorites](PaneModel &pane) {
        // The caller still gets a future, already finished with no value, so that a continuation
        // attached to it runs instead of waiting for ever.
        if (!favorites)
            return QtFuture::makeReadyFuture(std::optional<QString>());
        return favorites->addServerFavorite(pane);
    };
    answers.isRememberedFolder = [favorites](const PaneModel &pane) {
        return favorites && favorites->isServerFavorite(pane);
    };
    answers.disconnectServer = [servers](const ConnectionProfile &profile) {
        if (servers)
            servers->disconnect(profile);
    };
    return answers;
}

} // namespace

void answerPaneHandoffs(AppModel &model)
{
    PaneHandoffs &handoffs = model.sides().handoffs();
    PaneHandoffs::Answers answers = transferAnswers({}, model.transfers());
    // No two helpers set the same answer, so their order does not matter; what matters is that
    // each result is assigned back before the next call moves it on.
    answers = editOpenAnswers(std::move(answers), model.editOpen(), model.messages());
    answers = serverAnswers(std::move(answers), model);
    answers.quickLook = [requests = QPointer<WindowRequests>(&model.requests())](const QUrl &url) {
        if (requests)
            requests->setQuickLookURL(url);
    };
    handoffs.answer(std::move(answers));
    // The handoffs are the receiver here, so Qt ends both connections when either end is
    // destroyed.
    QObject::connect(&model.commandLine(), &CommandLineModel::returnFocusRequestChanged, &handoffs,
                     &PaneHandoffs::keyboardReturned);
    QObject::connect(&model.profiles(), &ProfilesModel::favoritesChanged, &handoffs,
                     &PaneHandoffs::favoritesChanged);
}

} // namespace corvane
