/*
 * Turns a server file into the URL of a local copy, passing one shared promise from step to step.
 * localCopy works out the cache path and either goes on at once or parks the rest of the work in
 * confirmation_; lookUp tries the cache, and download fetches what is missing and prunes before it
 * gives out the URL. Each way out adds a result, possibly none, before finishing the promise.
 * Downloads and pruning share runningParts_, which keeps unfinished files from being deleted.
 * Observed fields change through store, which emits the signal.
 */
#include "Corvane/Preview/PreviewModel.h"

#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Platform/PrivateFiles.h"
#include "TransferCore/Preview/PreviewCacheFiles.h"
#include "TransferCore/Preview/PreviewCacheName.h"
#include "TransferCore/SystemLog.h"
#include "TransferCore/Uuid.h"

#include <QCoreApplication>
#include <QFile>

namespace corvane {

namespace {

// The context must stay "PreviewModel" for catalogue entries to be found; without a translation
// the English text itself comes back.
QString translated(const char *text)
{
    return QCoreApplication::translate("PreviewModel", text);
}

// Decodes the path's bytes with Qt's file name encoding. Building the URL from a local path keeps
// a "#" in a name as part of the path instead of starting a fragment.
QUrl fileUrl(const std::filesystem::path &path)
{
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

} // namespace

PreviewModel::PreviewModel(const std::filesystem::path &base, QObject *parent)
    : QObject(parent), directory_(base / "PreviewCache")
{
    // A failure is only logged, and the model is built all the same.
    if (const auto failure = PrivateFiles::makePrivateFolder(directory_))
        SystemLog::write(SystemLog::Level::error, "preview", *failure);
}

// The false answer only completes the captured promise. Unlike answerConfirmation, this emits no
// changed signal while the model is being destroyed.
PreviewModel::~PreviewModel()
{
    // A question still waiting is declined, so that its caller finishes.
    if (auto waiting = std::exchange(confirmation_, nullptr))
        waiting(false);
}

void PreviewModel::setMessage(std::optional<QString> message)
{
    store(message_, std::move(message), Field::message);
}

QFuture<std::optional<QUrl>> PreviewModel::localCopy(const RemoteEntry &entry, const std::string &path,
                                                     const QString &origin, std::shared_ptr<FileService> from)
{
    auto done = startedPromise<std::optional<QUrl>>();
    // Taken first, because `done` may be moved away below.
    QFuture<std::optional<QUrl>> future = done->future();
    std::filesystem::path copy =
        directory_ /
        PreviewCacheName::fileName(origin.toStdString(), path, entry.name, entry.size, entry.modifiedAt);
    if (!policy_.needsConfirmation(entry.size)) {
        lookUp(entry, path, std::move(copy), std::move(from), std::move(done));
        return future;
    }
    // Must come before the new question is stored: it clears pendingConfirmation_, and it finishes
    // the older promise, which would otherwise be lost when confirmation_ is overwritten.
    answerConfirmation(false);
    store(pendingConfirmation_, std::optional(Confirmation{QString::fromStdString(entry.name), entry.size}),
          Field::pendingConfirmation);
    // std::function needs a copyable callable and QPromise can only be moved, which is why the
    // promise is held by a shared pointer.
    confirmation_ = [this, entry, path, copy = std::move(copy), from = std::move(from), done](bool answer) {
        if (!answer) {
            // Declining still delivers a value, so the caller can take a result from the future.
            done->addResult(std::nullopt);
            done->finish();
            return;
        }
        lookUp(entry, path, copy, from, done);
    };
    return future;
}

void PreviewModel::answerConfirmation(bool answer)
{
    store(pendingConfirmation_, std::optional<Confirmation>(), Field::pendingConfirmation);
    // Emptied before the call, so a second answer finds nothing to run and the promise is not
    // finished twice.
    if (auto waiting = std::exchange(confirmation_, nullptr))
        waiting(answer);
}

void PreviewModel::lookUp(RemoteEntry entry, std::string path, std::filesystem::path copy,
                          std::shared_ptr<FileService> from,
                          std::shared_ptr<QPromise<std::optional<QUrl>>> done)
{
    // Both closures copy `copy`: the order in which arguments are evaluated is unspecified, so
    // moving it into one could leave the other with an empty path.
    runInBackground(
        this, [copy](std::stop_token) { return PreviewCacheFiles::useCachedCopy(copy); },
        [this, entry = std::move(entry), path = std::move(path), copy, from = std::move(from),
         done](Outcome<bool> cached) mutable {
            // A lookup that failed counts as a miss, just like one that returned false, and leads
            // to a download.
            if (cached.succeeded() && cached.value()) {
                done->addResult(fileUrl(copy));
                done->finish();
                return;
            }
            download(std::move(entry), std::move(path), std::move(copy), std::move(from), std::move(done));
        });
}

void PreviewModel::download(RemoteEntry entry, std::string path, std::filesystem::path copy,
                            std::shared_ptr<FileService> from,
                            std::shared_ptr<QPromise<std::optional<QUrl>>> done)
{
    const std::optional<std::int64_t> size = entry.size;
    // A known size starts the progress at 0.0, an unknown one leaves it without a value.
    setFetching(true, size ? std::optional(0.0) : std::nullopt);
    const std::string part = std::string(PreviewCacheFiles::partPrefix) + Uuid::random().toString();
    // Registered before the background work starts, so that a pruning begun meanwhile spares the
    // file.
    runningParts_.insert(part);
    runInBackgroundWithParts<std::int64_t>(
        this,
        [from, local = local_, path, size, partPath = directory_ / part,
         copy](std::stop_token stop, const std::function<void(std::int64_t)> &post) {
            // True once the copy is in place; false for a failure that has no text for the user (a short or
            // overlong copy, a failed move). A TransferError passes through with its text.
            try {
                PreviewCacheFiles::fetch({*from, path, size, *local, partPath, copy, post}, stop);
                return true;
            } catch (const TransferError &) {
                throw;
            } catch (const std::exception &) {
                return false;
            }
        },
        [this, size](std::int64_t received) {
            // Avoids dividing by zero for an empty file, whose progress stays at 0.0. With a size
            // of 2048, 512 bytes received give 0.25.
            if (size && *size >= 1)
                store(progress_, std::optional(static_cast<double>(received) / static_cast<double>(*size)),
                      Field::progress);
        },
        [this, name = QString::fromStdString(entry.name), part, copy, done](Outcome<bool> outcome) {
            // Done for success and failure alike, so that later prunings no longer spare this
            // name.
            runningParts_.erase(part);
            if (!outcome.succeeded() || !outcome.value()) {
                // A failed outcome carries text for the user; a successful one holding false does
                // not and gets the shorter message. Passing both arguments in one call keeps a
                // "%2" inside a file name from being replaced.
                setMessage(outcome.succeeded()
                               ? translated("Could not fetch %1 for preview.").arg(name)
                               : translated("Could not fetch %1 for preview: %2")
                                     .arg(name, QString::fromStdString(outcome.error().message())));
                setFetching(false, std::nullopt);
                done->addResult(std::nullopt);
                done->finish();
                return;
            }
            // The new copy is spared by name, as its temporary name has just left runningParts_.
            // The URL is given out and isFetching ends only after the pruning.
            whenFinished(prune(currentDate(), {copy.filename().string()}), this, [this, copy, done] {
                setFetching(false, std::nullopt);
                done->addResult(fileUrl(copy));
                done->finish();
            });
        });
}

QFuture<void> PreviewModel::pruneCache(Date now)
{
    return prune(now, {});
}

QFuture<void> PreviewModel::prune(Date now, std::set<std::string> spared)
{
    // Merged here, so that the background task works on its own set and never reads the member.
    spared.insert(runningParts_.begin(), runningParts_.end());
    auto done = startedPromise();
    // The outcome is not examined: the future finishes even when pruning failed, so a download
    // waiting on it still completes.
    runInBackground(
        this,
        [folder = directory_, policy = policy_, now, spared = std::move(spared)](std::stop_token) {
            PreviewCacheFiles::prune(folder, policy, now, spared);
        },
        [done](Outcome<void>) { done->finish(); });
    return done->future();
}

// Emits up to two signals, isFetching first, so a slot reacting to that one still reads the old
// progress.
void PreviewModel::setFetching(bool fetching, std::optional<double> progress)
{
    store(isFetching_, fetching, Field::isFetching);
    store(progress_, progress, Field::progress);
}

// The value is assigned before the signal, so slots read the new one. `field` must name the member
// passed as `stored`; nothing checks that they match.
template <typename T> void PreviewModel::store(T &stored, T value, Field field)
{
    if (stored == value)
        return;
    stored = std::move(value);
    emit changed(field);
}

} // namespace corvane
