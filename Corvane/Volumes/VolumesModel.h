#pragma once

// The one list of the volumes mounted on this machine, for everything that shows or chooses a volume: the
// pane header (the volume of the pane's folder, its free space, whether it is read-only), its volumes menu
// and the drives sheet. It keeps itself current: every change of the mount table (a mount, an unmount, a
// new label) reloads it. It also ejects a volume, after refusing when the transfer queue still works on a
// path on it.
//
// Threads: the model lives on the GUI thread and is used there. Reading the volumes (statvfs of each, which
// a hung network mount can hold up for long, and the disk service over the system bus) and ejecting run on
// the background helper; their results are applied on the GUI thread, the newest reload winning. A reload
// that finds the same list stores it without telling anyone.

#include "Corvane/Threads/Background.h"
#include "Platform/Mounts.h"

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class VolumesModel : public QObject {
    Q_OBJECT
public:
    using Volume = MountedVolume;

    // Where the volumes come from and how one is ejected; both blocking, called on a background thread.
    struct Sources {
        std::function<std::vector<Volume>()> read;
        // None on success, else the text to show.
        std::function<std::optional<QString>(const Volume &)> eject;
        // The mount table watched for changes; none watches nothing.
        std::optional<std::string> watchedTable;
    };
    // The machine's mount table, with names and ejecting through UDisks2 on `bus`.
    static Sources systemSources(const QDBusConnection &bus);

    // Starts with an empty list, reloads once and then on every change of the watched table.
    explicit VolumesModel(Sources sources, QObject *parent = nullptr);
    ~VolumesModel() override;

    const std::vector<Volume> &volumes() const { return volumes_; }
    // Stores the list; an equal one is stored without a signal.
    void setVolumes(std::vector<Volume> volumes);

    // Reads the volumes again in the background and assigns them when done (unless a later reload started).
    void reload();

    // The volume whose path equals `path` or encloses it (its path followed by "/"), the longest such path,
    // the first listed among equals; none when no volume holds it. Case-sensitive.
    std::optional<Volume> volumeContaining(const std::string &path) const;
    // The same choice over a given list.
    static std::optional<Volume> volumeContaining(const std::vector<Volume> &volumes,
                                                  const std::string &path);
    // Whether `path` is the volume's path or lies below it.
    static bool liesOn(const std::string &path, const Volume &volume);

    // The free bytes as a byte count in the file style ("Zero bytes", "12.5 GB"), none without a figure.
    static std::optional<QString> freeSpaceText(const Volume &volume);

    // Ejects the volume unless a path of `busyPaths` lies on it (then the refusal comes at once and nothing
    // else happens). Gives none once the volume was ejected (the list reloads), else the text to show: the
    // refusal, or the system's own description of the failure. Never fails. Finishes on the GUI thread.
    QFuture<std::optional<QString>> eject(const Volume &volume, const std::vector<std::string> &busyPaths);

signals:
    void volumesChanged();
    // A reload's result was applied (changed or not).
    void reloaded();

private:
    Sources sources_;
    std::vector<Volume> volumes_;
    Generation reloads_;
    std::unique_ptr<MountTableWatcher> watcher_;
};

} // namespace corvane
