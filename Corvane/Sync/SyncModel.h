#pragma once

// The model of one synchronisation sheet: it scans the folders of the left and right panes, plans a one-way
// update or a two-way reconciliation against the baseline of the pair, keeps the user's decisions on
// conflicts, re-checks the planned files just before a run and hands the run over, and records the new
// baseline after a two-way run has settled.
//
// - Nothing is read until scan(). A scan asks the capabilities of the side(s) it will write to, walks both
//   folders with the transfer planner (depth 64), loads the pair's baseline (two-way) and plans. Its results
//   are taken over only while scanGeneration is unchanged: setting mode or direction raises it, so a scan
//   whose settings changed under it leaves nothing behind. stopScan() ends the walk: the folders not yet
//   listed count as unread, and the results, if taken over, plan no deletion.
// - A listing that is not the whole truth never reads as a deletion: a folder left unread, a side holding
//   none of the files the baseline had (emptied or unmounted) and a file the walk skipped all block the
//   deletions they would imply (TransferCore/Sync/SyncSafety.h). `message` says why.
// - run() re-checks the plan of the current mode (one stat per planned file, in plan order; one-way also
//   stats the destination of each replace and removal), leaves out what changed since the scan and hands the
//   rest over as SyncLegs whose copies and removals carry what they expect to find, so the queue neither
//   overwrites nor deletes a file changed after the re-check.
// - The model scans the folders the panes showed when it was made (their services and paths); the panes are
//   watched only so that recordBaselines records nothing once either shows another folder or server.
//
// Threads: the model lives on the GUI thread and every member is called there. Capabilities, walks, stats
// and the baseline store run on the background helper and come back as values. The operations return a
// QFuture that finishes once their outcome is applied (the application never waits on it; tests do).
//
// Observation: every field emits changed(field) when its value changes; an equal value is
// stored silently, but the reactions (re-planning, discarding a scan) still run.

#include "Corvane/Sync/SyncFindings.h"
#include "Corvane/Sync/SyncHandOver.h"
#include "Corvane/Threads/Background.h"
#include "TransferCore/FileService.h"
#include "TransferCore/Place.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Stores/SyncBaselineStore.h"
#include "TransferCore/Sync/SyncPair.h"
#include "TransferCore/Sync/SyncPlan.h"
#include "TransferCore/Sync/TwoWaySyncWork.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

class PaneModel;
struct SyncDeletionBlocks;
struct SyncScanResult;

class SyncModel : public QObject {
    Q_OBJECT
public:
    enum class Mode { oneWay, bothWays };
    enum class Direction { leftToRight, rightToLeft };
    enum class Field {
        mode,
        direction,
        bothWaysOptions,
        bothWaysPlan,
        resolutions,
        baseline,
        leftFiles,
        rightFiles,
        stale,
        cannotReplace,
        deletionsBlocked,
        options,
        plan,
        scanned,
        isWorking,
        isStarting,
        message,
        sourceFiles,
        destinationFiles,
        sourceDirectories,
        destinationDirectories,
        progress,
    };
    Q_ENUM(Field)

    // What the model reads of a pane, taken when the model is made.
    struct Side {
        std::shared_ptr<FileService> service;
        Place place; // the pane's folder, on this computer or the saved server
        std::optional<ConnectionProfile>
            profile; // that server's, for its name and connections; absent on this computer

        static Side of(const PaneModel &pane);
        // The place's side key: the profile's id as upper-case UUID text, or "local".
        std::string key() const { return place.key(); }
        // The profile's name, or "this computer".
        QString displayName() const;
    };

    // How far the running scan has got: folders listed and files found so far, over both sides.
    struct Progress {
        std::int64_t folders = 0;
        std::int64_t files = 0;
        friend bool operator==(const Progress &, const Progress &) = default;
    };

    struct OneWayCounts {
        std::int64_t created = 0, changed = 0, removed = 0, matching = 0;
        // Whether the plan changes anything.
        bool hasChanges() const { return created + changed + removed > 0; }
        friend bool operator==(const OneWayCounts &, const OneWayCounts &) = default;
    };
    struct BothWaysCounts {
        std::int64_t toRight = 0, toLeft = 0, removed = 0, conflicts = 0, undecided = 0;
        friend bool operator==(const BothWaysCounts &, const BothWaysCounts &) = default;
    };

    // What a run hands over, after the re-check. One-way: `entries` (no skip, none stale) and the
    // destination's leg (`toRight` for leftToRight, else `toLeft`). Two-way: `work` without the stale paths,
    // the leg written on each side, and the work to give recordBaselines once the jobs have settled.
    struct Run {
        Mode mode = Mode::oneWay;
        Direction direction = Direction::leftToRight;
        std::vector<SyncPlan::Entry> entries;
        TwoWaySync::Work work;
        SyncLeg toRight;
        SyncLeg toLeft;
        std::int64_t staleCount = 0; // entries (one-way) or paths (two-way) left out as changed

        // Nothing to run: no one-way entry, or none of the four lists of the two-way work. Work whose lines
        // all lack the paths the legs need still counts: the opener's run then queues nothing but still
        // posts its notice and records the baseline.
        bool isEmpty() const { return mode == Mode::oneWay ? entries.empty() : work.isEmpty(); }
    };
    // How run() ended.
    struct RunResult {
        bool refused = false;        // a scan or another run was under way, or nothing is scanned
        bool handedOver = false;     // handOver got a run that was not empty
        std::int64_t staleCount = 0; // left out as changed since the scan
    };

    // Walks the current tabs of `left` and `right`; `baselines` may be null (nothing loaded or recorded).
    SyncModel(PaneModel &left, PaneModel &right, std::shared_ptr<SyncBaselineStore> baselines,
              QObject *parent = nullptr);
    ~SyncModel() override;

    // The deepest folder level a walk lists; the folder itself is level 0.
    static constexpr std::int64_t maxDepth = 64;

    // -- Identity and the pair --
    const Uuid &id() const { return id_; }
    const Side &left() const { return left_; }
    const Side &right() const { return right_; }
    const SyncPair &pair() const { return pair_; }

    // -- Settings; setting any of them runs its reaction, also to an equal value --
    Mode mode() const { return mode_; }
    void setMode(Mode mode); // discards the scan of both modes
    Direction direction() const { return direction_; }
    void setDirection(Direction direction); // discards the one-way scan
    const SyncPlan::Options &options() const { return options_; }
    void setOptions(SyncPlan::Options options); // re-plans one-way
    const TwoWaySync::Options &bothWaysOptions() const { return bothWaysOptions_; }
    void setBothWaysOptions(TwoWaySync::Options options); // re-plans two-way
    const TwoWaySync::Resolutions &resolutions() const { return resolutions_; }
    void setResolutions(TwoWaySync::Resolutions resolutions);
    void setResolution(const std::string &relativePath, std::optional<TwoWaySync::Resolution> resolution);

    // -- What the last scan found, and the state of the sheet's work --
    // Each part of it emits changed under its own field (plan, bothWaysPlan, baseline, leftFiles, rightFiles,
    // sourceFiles, destinationFiles, sourceDirectories, destinationDirectories, stale, cannotReplace,
    // deletionsBlocked, scanned).
    const SyncFindings &found() const { return found_; }
    bool isWorking() const { return isWorking_; }
    bool isStarting() const { return isStarting_; }
    const std::optional<QString> &message() const { return message_; }
    const Progress &progress() const { return progress_; }

    // The side that is read in one-way mode, and the one written.
    const Side &source() const { return direction_ == Direction::rightToLeft ? right_ : left_; }
    const Side &destination() const { return direction_ == Direction::rightToLeft ? left_ : right_; }

    // -- Scanning and planning --
    // Scans in the current mode; ignored (the future finishes at once) while a scan or a run is under way.
    QFuture<void> scan();
    // Ends the running walk early: what is not listed yet counts as unread. Nothing when no scan runs.
    void stopScan();
    void planOneWay();
    void planBothWays();
    OneWayCounts oneWayCounts() const;
    BothWaysCounts bothWaysCounts() const;

    // -- Before and after a run --
    // The one-way entries whose source (or, for replace and removal, destination) changed since the scan.
    QFuture<std::vector<SyncPlan::Entry>> recheckOneWay();
    // Sets and gives `stale`: the two-way entries of which either side changed since the scan.
    QFuture<std::vector<TwoWaySync::Entry>> recheckBothWays();
    // Re-checks the current mode's plan and calls `handOver` (on the GUI thread, while isStarting is still
    // true) with what is left to run, unless nothing is; refused while isWorking or isStarting, or before a
    // scan of the current mode.
    QFuture<RunResult> run(std::function<void(Run)> handOver);
    // After a two-way run whose jobs have all settled: lists both folders again, works out the new baseline
    // from the plan and `queued` (what was handed over), saves it and keeps it in `baseline`. Records nothing
    // without a store, or once either pane shows another folder or server than when the model was made.
    QFuture<void> recordBaselines(TwoWaySync::Work queued);

signals:
    void changed(corvane::SyncModel::Field field);

private:
    // Stores `value` in `field` and emits changed when it differs; drops the counts that `field` changed, so
    // that they are counted again when next asked.
    template <typename T> void assign(T &member, T value, Field field)
    {
        if (member == value)
            return;
        member = std::move(value);
        if (field == Field::plan)
            oneWayCounts_.reset();
        else if (field == Field::bothWaysPlan || field == Field::resolutions)
            bothWaysCounts_.reset();
        emit changed(field);
    }

    void discardScan(bool bothModes);
    void takeOverOneWay(SyncScanResult result);
    void takeOverBothWays(SyncScanResult result);
    // Notes the unread folders and emptied sides, sets deletionsBlocked and message.
    void noteUnread(const SyncDeletionBlocks &blocks);
    // Stores a two-way plan and keeps the resolutions of the conflicts it still holds.
    void adoptBothWaysPlan(std::vector<TwoWaySync::Entry> plan);

    Uuid id_ = Uuid::random();
    QPointer<PaneModel> leftPane_;
    QPointer<PaneModel> rightPane_;
    Side left_;
    Side right_;
    std::shared_ptr<SyncBaselineStore> baselines_;
    SyncPair pair_;
    std::array<std::string, 4> scannedSides_; // [left key, left folder, right key, right folder] at the start
    Generation scanGeneration_;

    Mode mode_ = Mode::oneWay;
    Direction direction_ = Direction::leftToRight;
    TwoWaySync::Options bothWaysOptions_;
    TwoWaySync::Resolutions resolutions_;
    SyncPlan::Options options_;
    SyncFindings found_;
    bool isWorking_ = false;
    bool isStarting_ = false;
    std::optional<QString> message_;
    Progress progress_;
    std::optional<std::stop_source> scanStop_; // while a scan walks
    // Counted when first asked after the plan (or the resolutions) changed: a sheet asks on every change.
    mutable std::optional<OneWayCounts> oneWayCounts_;
    mutable std::optional<BothWaysCounts> bothWaysCounts_;
};

} // namespace corvane
