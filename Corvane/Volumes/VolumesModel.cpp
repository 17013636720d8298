/*
 * Runs the blocking sources in the background and applies their results on the model's own thread.
 * A mount-table change calls reload(), whose result goes through setVolumes(), and only a real
 * difference is signalled there. Path questions are answered from the stored list by comparing
 * text, without touching the disk. eject() uses the same path test for its refusal, and calls
 * reload() after a success.
 */
#include "Corvane/Volumes/VolumesModel.h"

#include "Corvane/Threads/FutureSteps.h"
#include "Platform/UDisks.h"
#include "TransferCore/Listing/ByteCountText.h"

#include <QCoreApplication>
#include <QLocale>

namespace corvane {

VolumesModel::Sources VolumesModel::systemSources(const QDBusConnection &bus)
{
    Sources sources;
    // The bus is captured by value because these functions outlive this call and its reference
    // parameter.
    sources.read = [bus] { return Mounts::readVolumes(UDisks::describeMounts(bus)); };
    sources.eject = [bus](const Volume &volume) { return UDisks::eject(bus, volume.path); };
    sources.watchedTable = Mounts::mountTablePath;
    return sources;
}

VolumesModel::VolumesModel(Sources sources, QObject *parent) : QObject(parent), sources_(std::move(sources))
{
    reload();
    if (sources_.watchedTable) {
        // The pointer leads into sources_, which is declared before watcher_ and so is destroyed
        // after it.
        watcher_ = std::make_unique<MountTableWatcher>([this] { reload(); }, sources_.watchedTable->c_str());
    }
}

VolumesModel::~VolumesModel() = default;

void VolumesModel::setVolumes(std::vector<Volume> volumes)
{
    if (volumes == volumes_)
        return;
    volumes_ = std::move(volumes);
    emit volumesChanged();
}

void VolumesModel::reload()
{
    if (!sources_.read)
        return;
    // Reloads can finish out of order: if one starts, then a second, and the second lands first,
    // the late answer of the first is dropped and emits no reloaded().
    const std::int64_t ticket = reloads_.advance();
    runInBackground(
        this, [read = sources_.read](std::stop_token) { return read(); },
        [this, ticket](Outcome<std::vector<Volume>> outcome) {
            if (!reloads_.isCurrent(ticket))
                return;
            // A read that failed as a whole lists nothing, as a system that returns no list does.
            setVolumes(outcome.succeeded() ? std::move(outcome.value()) : std::vector<Volume>());
            emit reloaded();
        });
}

bool VolumesModel::liesOn(const std::string &path, const Volume &volume)
{
    if (path == volume.path)
        return true;
    // The slash keeps siblings apart: for "/media/usb" the prefix "/media/usb/" matches
    // "/media/usb/a" but not "/media/usb2". The root already ends in its slash, and a second one
    // would match no ordinary path.
    const std::string prefix = volume.path == "/" ? "/" : volume.path + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::optional<VolumesModel::Volume> VolumesModel::volumeContaining(const std::string &path) const
{
    return volumeContaining(volumes_, path);
}

std::optional<VolumesModel::Volume> VolumesModel::volumeContaining(const std::vector<Volume> &volumes,
                                                                   const std::string &path)
{
    const Volume *best = nullptr;
    for (const Volume &volume : volumes) {
        // For "/media/usb/a" both "/" (1 character) and "/media/usb" (10) match, and the longer,
        // more deeply mounted one wins.
        if (liesOn(path, volume) && (!best || volume.path.size() > best->path.size()))
            best = &volume;
    }
    return best ? std::optional<Volume>(*best) : std::nullopt;
}

std::optional<QString> VolumesModel::freeSpaceText(const Volume &volume)
{
    if (!volume.freeBytes)
        return std::nullopt;
    return QString::fromStdString(byteCountText(*volume.freeBytes, QLocale().decimalPoint().toStdString()));
}

QFuture<std::optional<QString>> VolumesModel::eject(const Volume &volume,
                                                    const std::vector<std::string> &busyPaths)
{
    auto promise = startedPromise<std::optional<QString>>();
    // Holds the promise for the background step, which answers after this function has returned.
    // Each branch below answers once and stops there.
    const auto answer = [promise](std::optional<QString> text) {
        promise->addResult(std::move(text));
        promise->finish();
    };
    for (const std::string &busy : busyPaths) {
        if (!liesOn(busy, volume))
            continue;
        answer(
            QCoreApplication::translate("VolumesModel", "The queue is still working on %1, which is on %2.")
                .arg(QString::fromStdString(Mounts::lastComponent(busy)),
                     QString::fromStdString(volume.name)));
        return promise->future();
    }
    if (!sources_.eject) {
        answer(std::nullopt);
        return promise->future();
    }
    runInBackground(
        this, [eject = sources_.eject, volume](std::stop_token) { return eject(volume); },
        [this, answer](Outcome<std::optional<QString>> outcome) {
            if (!outcome.succeeded()) {
                answer(QString::fromStdString(outcome.error().message()));
                return;
            }
            // No text means the volume was ejected. The reload is only started here, so the list
            // may still hold the volume when the answer arrives.
            if (!outcome.value())
                reload();
            answer(outcome.value());
        });
    return promise->future();
}

} // namespace corvane
