/*
 * Ties the remote-edit model to the connections, the transfer queue and the desktop's opener. The
 * constructor gives the model a set of functions that lead back into this controller, and the
 * model calls them as an edit proceeds. Servers are passed by ID and looked up again at each call,
 * so one deleted meanwhile gives an error, a general name or a false answer instead of outdated
 * settings. A save travels as a one-file queue plan: its size is measured in the background, the
 * plan is enqueued, and the jobs' final states decide the answer.
 */
#include "Corvane/RemoteEdit/RemoteEditController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Queue/QueueRoutes.h"
#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/Execution/OpenDisposition.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Queue/TargetExpectation.h"

#include <QPointer>

#include <filesystem>

namespace corvane {

RemoteEditController::RemoteEditController(ConnectionModel &connections, QueueModel &queue,
                                           const std::filesystem::path &folder, LocalOpener openLocalFile,
                                           QObject *parent)
    : QObject(parent), connections_(connections), queue_(queue), openLocalFile_(std::move(openLocalFile))
{
    // The functions hold this controller without owning it; the remote-edit model goes first anyway.
    const QPointer<RemoteEditController> self = this;
    RemoteEditModel::Functions functions;
    // Once the controller is gone, each function still gives an answer of its type, here a
    // cancelled error, so its caller needs no special case.
    functions.service = [self](const Uuid &profileID) {
        return self ? self->service(profileID)
                    : QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(
                          std::make_exception_ptr(TransferError::cancelled()));
    };
    functions.serverName = [self](const Uuid &profileID) {
        return self ? self->serverName(profileID) : tr("a server");
    };
    functions.upload = [self](std::string localPath, std::string remotePath, Uuid profileID,
                              TargetExpectation expectation) {
        return self ? self->upload(std::move(localPath), std::move(remotePath), profileID,
                                   std::move(expectation))
                    : QtFuture::makeReadyFuture(false);
    };
    // The desktop's opener, started on the background helper; the answer is what the name calls for (a
    // text file whose editor turns out missing is revealed after all).
    functions.opener = [self](const std::string &path) {
        if (!self)
            return false;
        // Worked out from the name alone because the model needs its answer now, while the opener
        // reports later.
        const bool opens = openDispositionForName(PathText::lastComponent(path)) != OpenDisposition::reveal;
        // Only a broken promise is reported. For a name that is revealed anyway, opens is false,
        // so a false result from the opener is expected and nothing is said.
        whenResult(self->openLocalFile_(path), self.data(), [self, path, opens](const Outcome<bool> &opened) {
            if (self && opens && !(opened.succeeded() && opened.value()))
                emit self->said(AppMessage::operationFailure,
                                tr("Nothing on this computer could open %1, so it is shown in the file "
                                   "manager instead.")
                                    .arg(QString::fromStdString(std::string(PathText::lastComponent(path)))));
        });
        return opens;
    };
    // Comes last because the filled set of functions is moved into the model.
    model_ = std::make_unique<RemoteEditModel>(
        RemoteEditWorkspace{folder.string(), RemoteEditWorkspace::defaultMaximumBytes}, std::move(functions));
}

RemoteEditController::~RemoteEditController() = default;

// A server that is no longer saved becomes a failed future, not a thrown exception, so callers
// handle it like a connect that failed.
ConnectionModel::ServiceFuture RemoteEditController::service(const Uuid &profileID)
{
    const std::optional<ConnectionProfile> profile = connections_.profileLookup()(profileID);
    if (!profile)
        return QtFuture::makeExceptionalFuture<std::shared_ptr<FileService>>(std::make_exception_ptr(
            TransferError(TransferErrorCategory::notFound, std::nullopt, "that server is no longer saved")));
    return connections_.liveService(*profile);
}

QString RemoteEditController::serverName(const Uuid &profileID) const
{
    const std::optional<ConnectionProfile> profile = connections_.profileLookup()(profileID);
    return profile ? QString::fromStdString(profile->name) : tr("a server");
}

// The future ends with true only when the queue's jobs all completed. An unsaved server, a plan
// that yields no jobs and a job that ends otherwise all give false.
QFuture<bool> RemoteEditController::upload(std::string localPath, std::string remotePath, Uuid profileID,
                                           TargetExpectation expectation)
{
    // Shared by the nested callbacks below, which outlive this call. Each path through them may
    // answer just once, as answering also finishes the promise.
    auto done = startedPromise<bool>();
    const auto answer = [done](bool completed) {
        done->addResult(completed);
        done->finish();
    };
    const std::optional<ConnectionProfile> profile = connections_.profileLookup()(profileID);
    if (!profile) {
        answer(false);
        return done->future();
    }
    QueuePlan plan;
    // No profile stands for this computer as the source side. The remote file normally exists
    // already, being the one under edit, so the plan replaces it.
    plan.terms = routeTerms(queueSideOf(std::nullopt, connections_), queueSideOf(profile, connections_),
                            PathText::folderOf(remotePath), ConflictPolicy::replace);
    // The local path is copied, not moved, as the measuring step below still needs it. The size
    // stays empty until then.
    plan.files = {{localPath, remotePath, std::nullopt, std::move(expectation)}};
    runInBackground(
        this,
        [localPath](std::stop_token) -> std::optional<std::int64_t> {
            // With an error code, file_size does not throw but returns the largest unsigned value
            // on failure, which the cast would turn into -1. Checking the error first gives no
            // size instead, while a file of 2048 bytes gives 2048.
            std::error_code unread;
            const std::uintmax_t size = std::filesystem::file_size(localPath, unread);
            return unread ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(size));
        },
        [this, plan = std::move(plan), answer](Outcome<std::optional<std::int64_t>> size) mutable {
            // A size that could not be read does not stop the upload: the plan is enqueued without
            // one.
            if (size.succeeded())
                plan.files.front().bytes = size.value();
            queue_.jobs().enqueuePlan(std::move(plan), [this, answer](std::vector<Uuid> jobIDs) {
                // With no jobs there is nothing to wait for, so the answer is given here.
                if (jobIDs.empty()) {
                    answer(false);
                    return;
                }
                // A job the user pauses is still sent once resumed: the answer waits for that, rather than
                // saying "not sent" of a file that would then arrive unnoticed.
                queue_.jobs().waitForJobStates(
                    jobIDs, this,
                    [answer](const SettledStates &states) { answer(JobHandle::allCompleted(states)); },
                    PausedJobs::waitedFor);
            });
        });
    return done->future();
}

void RemoteEditController::registerCommands(CommandRegistry &registry)
{
    // The command holds a bare pointer to this controller, so it must not be run after the
    // controller is gone.
    registry.add(MenuCommand::showRemoteEdits, "remote editing", [this] { model_->setShowing(true); });
}

} // namespace corvane
