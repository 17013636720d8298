#pragma once

// Synchronised browsing: while it is on, a step that one side's current tab takes into a subfolder or up to
// an enclosing folder is repeated, as a relative step (BrowsingStep), by the other side's current tab. A jump
// to an unrelated folder is not repeated, and a target the other side does not have as a folder leaves that
// pane where it is; a notice says so in both cases.
//
// The repeated step moves the other pane, whose side then reports a move of its own. The one step being
// repeated is remembered (mirroredMove) so that this report is recognised as its echo and not repeated back.
//
// Off when made: it is never saved, so it is off at every launch. Lives on the GUI thread; every member is
// called there. The other pane's file service is asked about the target on the background helper; nothing
// here waits.

#include "Corvane/Pane/PaneModel.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class SyncBrowsing : public QObject {
    Q_OBJECT
public:
    enum class Field {
        isOn,
        mirroredMove,
    };
    Q_ENUM(Field)

    enum class Side { left, right };

    // The step being repeated: the pane told to move (compared by identity) and the folder it was told to go
    // to.
    struct MirroredMove {
        QPointer<PaneModel> pane;
        std::string to;
        bool operator==(const MirroredMove &other) const { return pane == other.pane && to == other.to; }
    };

    // What it needs of the application: each side's current tab as it is when asked, and the notice.
    struct Hooks {
        std::function<PaneModel &(Side)> currentTab;
        std::function<void(const QString &)> notice;
    };

    explicit SyncBrowsing(Hooks hooks, QObject *parent = nullptr);

    bool isOn() const { return isOn_; }
    // Turning it off stops future repeats, not one already under way.
    void setOn(bool on);

    const std::optional<MirroredMove> &mirroredMove() const { return mirroredMove_; }

    // The handler of a move of `side`'s current tab from `from` to `to`: nothing while off or when it is the
    // echo of the step being repeated; otherwise the step is repeated in the other side's current tab.
    void currentTabMoved(Side side, const std::string &from, const std::string &to);

    // True when the move of `pane` to `to` is the step being repeated, which is then forgotten.
    bool consumeMirroredMove(const PaneModel &pane, const std::string &to);

    // Repeats the step from `from` to `to` in `other`: nothing for a pane showing a flat listing or a step
    // that leaves it where it is; the jump notice for a jump; the "no <name>" notice when `other`'s file
    // service finds no folder at the target; else the pane goes there. Finishes on the GUI thread once the
    // pane has listed its new folder, or at once when it does not move.
    QFuture<void> repeatMove(const std::string &from, const std::string &to, PaneModel &other);

signals:
    void changed(corvane::SyncBrowsing::Field field);

private:
    void setMirroredMove(std::optional<MirroredMove> move);
    void moveThere(QPointer<PaneModel> pane, std::string target, std::shared_ptr<QPromise<void>> done);

    Hooks hooks_;
    bool isOn_ = false;
    std::optional<MirroredMove> mirroredMove_;
};

} // namespace corvane
