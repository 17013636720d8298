#pragma once

// Folder sizes in one pane: the visible folders are measured one after another on the background helper,
// on command or, for a folder on this computer while "browser.measureLocalFolders" is on, automatically.
// Each size is stored by entry name as soon as it is known (directorySizes); only at the end of a run do
// the complete ones enter the size order (sortableSizes). GUI thread only; a setter emits changed(field)
// only when the value differs, a size that arrives always emits; `version` never does.
//
// Automatic measuring never leaves the volume of the pane's folder and never measures a network or FUSE
// file system. Asking which volume a path lies on touches the disk, so that test runs in the background
// before a measurement starts; the decision is taken again when its answer arrives.

#include "Corvane/Pane/PaneTypes.h"
#include "Corvane/Pane/PaneWhereabouts.h"
#include "Corvane/Pane/VisibleEntries.h"
#include "Corvane/Threads/Background.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

class PaneEntries;
class PaneFlatView;
class UserDefaults;

class PaneSizes : public QObject {
    Q_OBJECT
public:
    enum class Field {
        directorySizes,
        sortableSizes,
        isMeasuring,
        measuringIsAutomatic,
        automaticSizesStopped
    };
    Q_ENUM(Field)

    // One folder to measure: its entry name and its full path.
    struct FolderToMeasure {
        std::string name;
        std::string path;
        friend bool operator==(const FolderToMeasure &, const FolderToMeasure &) = default;
    };

    // Measures the visible folders of `entries` where `where` says, outside a flat listing of `flat`.
    // `defaults` holds the setting and must outlive the pane.
    PaneSizes(PaneWhereabouts where, const PaneFlatView &flat, const PaneEntries &entries,
              UserDefaults &defaults, QObject *parent = nullptr);

    const DirectorySizes &directorySizes() const { return directorySizes_; }
    void setDirectorySizes(DirectorySizes sizes);
    const SortableSizes &sortableSizes() const { return sortableSizes_; }
    void setSortableSizes(SortableSizes sizes);
    // The size the size order compares: the listed size, else the measured one, else -1.
    std::int64_t sizeForSorting(const RemoteEntry &entry) const
    {
        return corvane::sizeForSorting(entry, sortableSizes_);
    }
    // Counts every assignment of the sortable sizes, for the pane's visible-entries cache.
    std::int64_t version() const { return version_; }
    bool isMeasuring() const { return isMeasuring_; }
    void setIsMeasuring(bool measuring);
    bool measuringIsAutomatic() const { return measuringIsAutomatic_; }
    void setMeasuringIsAutomatic(bool automatic);
    bool automaticSizesStopped() const { return automaticSizesStopped_; }
    void setAutomaticSizesStopped(bool stopped);

    // Measures the visible folders (only those not measured yet when `onlyUnmeasured`), on any service.
    void calculate(bool onlyUnmeasured);
    // Measures the unmeasured visible folders of a local folder, staying on its volume, when the setting
    // "browser.measureLocalFolders" is on and nothing keeps it from doing so. The volume is checked in the
    // background; nothing starts when no folder qualifies.
    void measureAutomaticallyIfWanted();
    // Measures `folders` one at a time in the background, in order, each size stored as soon as it is known;
    // replaces a running measurement. `descendsInto` is asked on a background thread.
    void startMeasuring(std::vector<FolderToMeasure> folders, DirectorySizer::DescendsInto descendsInto);
    // Ends a running measurement, keeping what was measured.
    void stopMeasuring();
    // After a refresh replaced the content `oldContent`: keeps the sizes of the folders whose entries did not
    // change at all, drops the others.
    void keepSizesOfUnchangedFolders(const PaneContent &oldContent);
    // After a fresh listing: no sizes, nothing measuring, and automatic measuring allowed again.
    void reset();
    // "browser.measureLocalFolders" was switched: on lets automatic measuring start again; off ends an
    // automatic measurement (its sizes stay).
    void measuringSettingChanged(bool on);
    // Stops the background work before the pane goes.
    void shutDown();

signals:
    void changed(corvane::PaneSizes::Field field);

private:
    std::vector<FolderToMeasure> chooseFolders(bool onlyUnmeasured) const;
    bool wantsAutomaticMeasuring() const;
    void measurementEnded();

    const PaneWhereabouts where_;
    const PaneFlatView &flat_;
    const PaneEntries &entries_;
    UserDefaults &defaults_;
    DirectorySizes directorySizes_;
    SortableSizes sortableSizes_;
    std::int64_t version_ = 0;
    bool isMeasuring_ = false;
    bool measuringIsAutomatic_ = false;
    bool automaticSizesStopped_ = false;
    BackgroundTask measurement_;
    Generation volumeCheck_; // of the automatic rule's background volume test
};

} // namespace corvane
