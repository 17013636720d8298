#pragma once

// Synchronising the two panes' folders: the sheet opened on the two sides' current tabs, and what it approved
// run through the queue on the route between the two folders it scanned.
//
// Lives on the GUI thread; every member is called there and returns at once. Notices and refusals are said
// through said(), which the application model puts in its messages. The models given must outlive the
// controller.

#include "Corvane/Shared/AppMessage.h"
#include "TransferCore/Uuid.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {

class CommandRegistry;
class ConnectionModel;
class PaneSides;
class QueueModel;
class SyncBaselineStore;
class WindowRequests;
namespace SyncPlan {
struct Entry;
}
namespace TwoWaySync {
struct Work;
}

class SyncController : public QObject {
    Q_OBJECT
public:
    struct Models {
        PaneSides &sides;
        WindowRequests &requests;
        ConnectionModel &connections;
        QueueModel &queue;
        // Where two-way synchronisation keeps its baselines: the state store.
        std::shared_ptr<SyncBaselineStore> baselines;
    };
    explicit SyncController(Models models, QObject *parent = nullptr);
    ~SyncController() override;

    // Where two-way synchronisation keeps its baselines.
    const std::shared_ptr<SyncBaselineStore> &baselineStore() const { return baselines_; }

    // Opens the synchronisation sheet for the two sides' current tabs; a notice instead when either shows the
    // inside of an archive.
    void synchronise();
    // Carries out the open synchronisation sheet's one-way plan: its copies (a create expects no file at its
    // target, a replace the destination file as planned), its folders and its removals are queued from the
    // sheet's source pane to its destination pane under `replace`; lines without the paths they need are left
    // out. Says what was queued, with `leftOut` (lines the sheet dropped as changed since its scan), and
    // closes the sheet. Nothing without a sheet. The future gives the queued job ids once the sheet is
    // closed.
    QFuture<std::vector<Uuid>> runSyncPlan(std::vector<SyncPlan::Entry> entries, std::int64_t leftOut);
    // Carries out the open sheet's two-way work: the copies and removals of each direction queued on its own
    // route under `replace` (each copy expecting the target side as scanned), the notice said and the sheet
    // closed; then, once every job has settled, the pair's new baseline is recorded, but only when every job
    // completed: a paused, failed or cancelled job, or one that needs attention, leaves the earlier
    // baseline, so the next scan plans what is left again. A copy or removal without the paths it needs is
    // left out of the queue and of the baseline. The future finishes after that. Nothing without a sheet.
    QFuture<void> runBothWays(TwoWaySync::Work work, std::int64_t leftOut);
    // Appended to the run notices: empty below 1, else the sentence that `count` files were left out.
    static QString staleNoticeSuffix(std::int64_t count);

    // Registers Synchronise, owned as "sync".
    void registerCommands(CommandRegistry &registry);

signals:
    void said(corvane::AppMessage kind, const QString &text);

private:
    PaneSides &sides_;
    WindowRequests &requests_;
    ConnectionModel &connections_;
    QueueModel &queue_;
    std::shared_ptr<SyncBaselineStore> baselines_;
};

} // namespace corvane
