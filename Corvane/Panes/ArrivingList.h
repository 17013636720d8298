#pragma once

// The transfers still under way into the folder a pane shows, under its listing: a divider, then one line
// per file (the arrow, the file's name, the bytes that have arrived, the state), in the queue model's order
// (QueueModel::readArrivingRows). With none the list is hidden and takes no room, divider included.
//
// The list follows the queue model's signals, never a timer: rows added and a reset make it look again (the
// model reads the queues' entries on the background helper, one read at a time; what a read finds for a
// folder the list no longer follows is dropped),
// once per turn of the event loop however many changes came in that turn; a change of a row shown brings the
// list up to date from the model at once (a finished row leaves it), and a row not shown that may now arrive
// (a retried one into the folder) makes it look again; progress of a row not shown is passed over. At most
// `maximumVisibleRows` lines are shown at once, the rest scroll, so that a job of thousands of files never
// pushes the listing out of the pane. GUI thread only.

#include "Corvane/Queue/QueueModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListView;

namespace corvane {

class ArrivingRowsModel;
class PaneModel;

class ArrivingList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumVisibleRows = 5;

    // `queue` must outlive the list.
    explicit ArrivingList(QueueModel &queue, QWidget *parent = nullptr);
    // What makes a pane's list over `queue`, as a child of the parent it is given; `queue` must outlive it.
    static std::function<ArrivingList *(QWidget *parent)> maker(QueueModel &queue);

    // The folder whose arrivals are shown, and the key of the pane's side (none: nothing arrives).
    void follow(std::string folder, std::optional<std::string> destinationKey);
    // The key of a pane's side (TransferCore/SideKey.h): "local" for a pane on this machine, the profile id
    // of a server pane, none for a server pane without a profile.
    static std::optional<std::string> destinationKeyOf(const PaneModel &pane);

    const std::vector<QueueRow> &rows() const;
    QListView *list() const { return list_; }

    // The line's texts: the bytes that have arrived ("Zero bytes", "1.5 MB of 3 MB") and the tooltip (the
    // awaiting-confirmation sentence while the destination has not confirmed, else the state).
    static QString progressText(const QueueRow &row);
    static QString toolTip(const QueueRow &row);

private:
    // What the next turn does: bring the rows shown up to date, or look again (which does both).
    enum class Pending { none, update, look };
    void scheduleLook();
    void schedule(Pending pending);
    void look();
    void showNow();
    void show(std::vector<QueueRow> rows);
    void sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QueueModel &queue_;
    std::string folder_;
    std::optional<std::string> destinationKey_;
    ArrivingRowsModel *rows_;
    QListView *list_;
    Pending pending_ = Pending::none;
    bool lookRunning_ = false;
    bool lookAgain_ = false;
};

} // namespace corvane
