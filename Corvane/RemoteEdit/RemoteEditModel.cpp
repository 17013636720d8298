// The remote-edit model's life of an edit: starting, restoring at launch, opening, watching, the quiet spell
// before a check, and ending. Sending back is RemoteEditSendBack.cpp.

#include "Corvane/RemoteEdit/RemoteEditModel.h"

#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Platform/Quarantine.h"
#include "TransferCore/Execution/RunnableNames.h"
#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/PathText.h"

#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace corvane {

namespace {

QString byteCount(std::int64_t bytes)
{
    // Takes the decimal separator from the default QLocale, so sizes in notices follow the user's
    // number format.
    return QString::fromStdString(byteCountText(bytes, QLocale().decimalPoint().toStdString()));
}

QString startErrorText(const RemoteEditWorkspace::StartError &error)
{
    using Kind = RemoteEditWorkspace::StartError::Kind;
    switch (error.kind) {
    case Kind::tooLarge:
        return RemoteEditModel::tr("That file is %1. Files over %2 are copied, not edited.")
            .arg(byteCount(error.bytes), byteCount(error.limit));
    case Kind::incomplete:
        return RemoteEditModel::tr("The file did not arrive in full, so nothing was opened.");
    case Kind::notAFile:
        return RemoteEditModel::tr("Only a file can be edited.");
    case Kind::unsafeName:
        return RemoteEditModel::tr("That file's name cannot be used safely on this computer.");
    case Kind::sizeUnknown:
        return RemoteEditModel::tr(
            "The server did not say how large this file is, so it is not fetched for editing.");
    case Kind::cannotReplace:
        return RemoteEditModel::tr(
            "This server cannot replace a file safely, so a saved edit could not be sent "
            "back. Copy the file across instead.");
    }
    // Reached when the kind matches no case above. The caller still gets an optional that holds a
    // text, so it sees a failure and not a started edit.
    return {};
}

// What a start came to in the background: the new session, or the workspace's refusal. Other failures
// arrive as the outcome's TransferError.
struct StartResult {
    // One of the two is set. The handler in start tests the refusal first and dereferences the
    // session only when there is none.
    std::optional<RemoteEditSession> session;
    std::optional<RemoteEditWorkspace::StartError> refusal;
};

// Clears the execute bits of the working copy, through a descriptor so that the file checked is the file
// changed. False when it is not a plain file or keeps an execute bit: it is not opened then.
bool clearExecuteBits(const std::string &path)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_NONBLOCK keeps a FIFO in the file's place from hanging the background task. A read-only
    // descriptor is enough, as fchmod asks for ownership and not for write access.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat status {};
    bool cleared = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    // Mode 0755 becomes 0644 (0755 & 07666). Mode 0644 shares no bit with 0111, so it is left as
    // it is and counts as cleared. A failed fchmod turns the answer to false.
    if (cleared && (status.st_mode & 0111) != 0)
        cleared = ::fchmod(descriptor, status.st_mode & 07666) == 0;
    ::close(descriptor);
    return cleared;
}

} // namespace

RemoteEditModel::RemoteEditModel(RemoteEditWorkspace workspace, Functions functions, QObject *parent)
    : QObject(parent), workspace_(std::move(workspace)), functions_(std::move(functions))
{
    // watch calls this function without testing it, so an empty one is filled in here. The opener
    // may stay empty, because open tests it before the call.
    if (!functions_.watcher)
        functions_.watcher = DirectoryWatcher::make;
}

// items_ holds plain pointers. The items are QObject children of the model and are deleted by
// ~QObject, after the model's own members are gone, so an item's destruction must not reach back
// into them.
RemoteEditModel::~RemoteEditModel() = default;

RemoteEditItem *RemoteEditModel::item(const Uuid &id) const
{
    const auto found =
        std::ranges::find_if(items_, [&](const RemoteEditItem *item) { return item->id() == id; });
    return found == items_.end() ? nullptr : *found;
}

RemoteEditItem *RemoteEditModel::live(const QPointer<RemoteEditItem> &item) const
{
    // Two tests for two stages of going: the QPointer is null once the object is destroyed, while
    // the search catches an item that stopEditing has taken off the list but deleteLater has not
    // destroyed yet.
    if (!item || std::ranges::find(items_, item.data()) == items_.end())
        return nullptr;
    return item.data();
}

void RemoteEditModel::setShowing(bool showing)
{
    if (showing == isShowing_)
        return;
    isShowing_ = showing;
    emit changed(Field::isShowing);
}

void RemoteEditModel::setMessage(QString text)
{
    // An unset message is unequal to any text, so the first notice is told. The same text twice in
    // a row is told once.
    if (message_ == text)
        return;
    message_ = std::move(text);
    emit changed(Field::message);
}

void RemoteEditModel::setOpener(Opener opener)
{
    // open reads the opener only after its background step, so a replacement made during that step
    // is already the one used.
    functions_.opener = std::move(opener);
}

RemoteEditItem *RemoteEditModel::makeItem(RemoteEditSession session, RemoteEditStatus status,
                                          QString serverName)
{
    auto *item = new RemoteEditItem(std::move(session), std::move(status), std::move(serverName), this);
    item->pending_.setInterval(checkDelay);
    // The raw pointer is good here because the timer is a member of the item and cannot fire after
    // it. live covers the time between the item's removal from the list and its deletion.
    connect(&item->pending_, &QTimer::timeout, this, [this, item] {
        if (live(item))
            checkAndSend(*item);
    });
    items_.push_back(item);
    emit changed(Field::items);
    return item;
}

void RemoteEditModel::endStart(const QString &key)
{
    if (starting_.erase(key) > 0)
        emit changed(Field::starting);
}

namespace {

// The key of a start under way in `starting`.
QString startKey(const Uuid &profileID, const std::string &remotePath)
{
    // UUID text holds no space, so the first space ends the profile part even when the path has
    // spaces of its own.
    return QString::fromStdString(profileID.toString() + " " + remotePath);
}

} // namespace

bool RemoteEditModel::isStarting(const Uuid &profileID, const std::string &remotePath) const
{
    return starting_.contains(startKey(profileID, remotePath));
}

// Answers at once for a file already listed or already starting, otherwise after two asynchronous
// steps: getting the service, then fetching the file. The key stays in starting_ through both, and
// each way out of them must call endStart, or later starts of the same path would be answered
// without doing anything.
QFuture<std::optional<QString>> RemoteEditModel::start(const ConnectionProfile &profile,
                                                       const std::string &remotePath)
{
    auto done = startedPromise<std::optional<QString>>();
    const auto answer = [done](std::optional<QString> text) {
        done->addResult(std::move(text));
        done->finish();
    };
    const auto existing = std::ranges::find_if(items_, [&](const RemoteEditItem *item) {
        return item->session().profileID == profile.id() && item->session().remotePath == remotePath;
    });
    if (existing != items_.end()) {
        open(**existing);
        answer(std::nullopt);
        return done->future();
    }
    const QString key = startKey(profile.id(), remotePath);
    // insert reports false when the key is already there, so the test and the registration are one
    // step.
    if (!starting_.insert(key).second) {
        answer(std::nullopt); // the earlier start goes on alone
        return done->future();
    }
    emit changed(Field::starting);

    // Captures copies of the id, name and path, since the caller's profile and string may be gone
    // when the service answers.
    withService(profile.id(), [this, key, answer, profileID = profile.id(), name = profile.name,
                               remotePath](Outcome<std::shared_ptr<FileService>> service) {
        if (!service.succeeded()) {
            endStart(key);
            answer(QString::fromStdString(service.error().message()));
            return;
        }
        // The task works on a copy of the workspace and on shared pointers, so it does not read
        // the model's members off the GUI thread and the service lives until the fetch ends.
        runInBackground(
            this,
            [workspace = workspace_, local = local_, service = service.value(), profileID,
             remotePath](std::stop_token stop) {
                try {
                    return StartResult{workspace.start(profileID, remotePath, *service, *local, stop), {}};
                } catch (const RemoteEditWorkspace::StartError &refusal) {
                    // A refusal travels back as a value, so startErrorText can still read its kind
                    // and sizes on the GUI thread.
                    return StartResult{{}, refusal};
                }
            },
            [this, key, answer, name](Outcome<StartResult> outcome) {
                // value() is read only after succeeded() held, here and in the choice of text
                // below.
                if (!outcome.succeeded() || outcome.value().refusal) {
                    endStart(key);
                    answer(outcome.succeeded() ? startErrorText(*outcome.value().refusal)
                                               : QString::fromStdString(outcome.error().message()));
                    return;
                }
                RemoteEditItem *item = makeItem(std::move(*outcome.value().session),
                                                RemoteEditStatus::of(RemoteEditStatus::Kind::editing),
                                                QString::fromStdString(name));
                // Watched before it is opened, so a save made soon after the application gets the
                // copy is noticed.
                watch(*item);
                open(*item);
                // The key goes only after the item is listed. The file is thus at no moment
                // neither starting nor listed, and a second start in between, say from a slot of
                // changed, does not fetch it again.
                endStart(key);
                answer(std::nullopt);
            });
    });
    return done->future();
}

QFuture<void> RemoteEditModel::restoreSessions(std::vector<ConnectionProfile> profiles)
{
    auto done = startedPromise();
    std::set<Uuid> saved;
    for (const ConnectionProfile &profile : profiles)
        saved.insert(profile.id());
    // Items already under edit are kept out of the task: a freshly started one has an unchanged
    // copy, and its working folder would be discarded as having nothing to send.
    std::set<Uuid> listed;
    for (const RemoteEditItem *item : items_)
        listed.insert(item->id());
    runInBackground(
        this,
        [workspace = workspace_, local = local_, saved, listed](std::stop_token stop) {
            std::vector<RemoteEditSession> unsent;
            for (RemoteEditSession &session : workspace.loadSessions()) {
                // A session of a server no longer saved stays on disk, unlisted.
                if (listed.contains(session.id) || !saved.contains(session.profileID))
                    continue;
                // A copy that cannot be read counts as changed, so it is never deleted unasked.
                if (RemoteEditWorkspace::hasLocalChanges(session, *local, stop))
                    unsent.push_back(std::move(session));
                else
                    workspace.discard(session.id);
            }
            return unsent;
        },
        [this, done](Outcome<std::vector<RemoteEditSession>> outcome) {
            // When the task failed nothing is added, but the sheet check below still runs and the
            // future still finishes.
            if (outcome.succeeded()) {
                for (RemoteEditSession &session : outcome.value()) {
                    // The list may have grown while the task ran; this keeps one session from
                    // getting two items.
                    if (item(session.id))
                        continue;
                    // Read before the session is moved into makeItem, as its profileID is needed
                    // here.
                    const QString serverName = functions_.serverName(session.profileID);
                    watch(*makeItem(std::move(session), RemoteEditStatus::of(RemoteEditStatus::Kind::unsent),
                                    serverName));
                }
            }
            if (std::ranges::any_of(items_, [](const RemoteEditItem *item) {
                    return item->status().kind == RemoteEditStatus::Kind::unsent;
                }))
                setShowing(true);
            done->finish();
        });
    return done->future();
}

void RemoteEditModel::open(RemoteEditItem &item)
{
    const std::string path = item.session().workingPath;
    // Judged by the name alone, before the disk is touched: such a copy is neither changed nor
    // marked.
    if (isRunnableName(PathText::lastComponent(path))) {
        setMessage(tr("That file would be run rather than opened, so Corvane will not open it."));
        return;
    }
    // Holds only the path, not the item, so the edit may end while this runs. A copy is marked
    // quarantined, and later handed on, only when its execute bits were cleared.
    runInBackground(
        this,
        [path](std::stop_token) {
            const bool cleared = clearExecuteBits(path);
            if (cleared)
                Quarantine::markQuarantined(path);
            return cleared;
        },
        [this, path](const Outcome<bool> &cleared) {
            if (!cleared.succeeded() || !cleared.value() || !functions_.opener)
                return;
            if (!functions_.opener(path))
                setMessage(
                    tr("Corvane opens documents, source files, pictures and media itself. This file is "
                       "shown in the file manager instead."));
        });
}

void RemoteEditModel::watch(RemoteEditItem &item)
{
    // The folder is watched and not the file, because many editors save by renaming a new file
    // over the old one, and a watch on the file itself would stay with the replaced one.
    const std::string folder = PathText::folderOf(item.session().workingPath);
    // The callback holds guarded pointers to both model and item, so a change reported after
    // either has gone does nothing.
    auto watcher = functions_.watcher(QString::fromStdString(folder),
                                      [self = QPointer<RemoteEditModel>(this), watched = QPointer(&item)] {
                                          if (!self)
                                              return;
                                          if (RemoteEditItem *item = self->live(watched))
                                              self->scheduleCheck(*item);
                                      });
    if (!watcher)
        setMessage(tr("Saves of %1 are not being noticed. Use Send now after saving.")
                       .arg(QString::fromStdString(
                           std::string(PathText::lastComponent(item.session().workingPath)))));
    // Also stored when it is null, so isWatched answers false and an earlier watcher is dropped.
    item.setWatcher(std::move(watcher));
}

void RemoteEditModel::scheduleCheck(RemoteEditItem &item)
{
    item.restartPending();
}

QFuture<bool> RemoteEditModel::hasUnsentChanges(const RemoteEditItem &item)
{
    auto done = startedPromise<bool>();
    runInBackground(
        this,
        [session = item.session(), local = local_](std::stop_token stop) {
            return RemoteEditWorkspace::hasLocalChanges(session, *local, stop);
        },
        [done](const Outcome<bool> &changes) {
            // A failed comparison answers true, which makes finishEditing keep the copy instead of
            // deleting it.
            done->addResult(!changes.succeeded() || changes.value());
            done->finish();
        });
    return done->future();
}

QFuture<void> RemoteEditModel::finishEditing(RemoteEditItem &item)
{
    auto done = startedPromise();
    whenResult(hasUnsentChanges(item), this, [this, done, finished = QPointer(&item)](Outcome<bool> changes) {
        // The edit can end while the copy is being compared; then nothing is applied, but the
        // future still finishes.
        if (RemoteEditItem *item = live(finished)) {
            if (!changes.succeeded() || changes.value()) {
                // Other states, such as a conflict or a failure, say more than "unsent" and are
                // kept.
                if (item->status().kind == RemoteEditStatus::Kind::editing)
                    item->setStatus(RemoteEditStatus::of(RemoteEditStatus::Kind::unsent));
                setShowing(true);
            } else {
                stopEditing(*item);
            }
        }
        done->finish();
    });
    return done->future();
}

void RemoteEditModel::stopEditing(RemoteEditItem &item)
{
    // The timer and the watch go before the folder is deleted, so the deletion itself does not
    // schedule a check of a copy that is going.
    item.stopPending();
    item.setWatcher(nullptr);
    runInBackground(
        this, [workspace = workspace_, id = item.id()](std::stop_token) { workspace.discard(id); },
        [](Outcome<void>) {});
    // From here on live answers null for this item, so results of checks and uploads still under
    // way are dropped although the object exists until the event loop deletes it.
    std::erase_if(items_, [&](const RemoteEditItem *listed) { return listed->id() == item.id(); });
    emit changed(Field::items);
    // Later, so that a caller still inside one of the item's signals returns through a living object.
    item.deleteLater();
    if (items_.empty())
        setShowing(false);
}

} // namespace corvane
