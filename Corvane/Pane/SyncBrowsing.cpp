/*
 * Repeats a step made in one side's current tab in the other side's. currentTabMoved drops moves
 * made while it is off and echoes, and passes the rest to repeatMove, which works out the target,
 * has the other pane's service look it up in the background and then hands over to moveThere.
 * mirroredMove_ ties the two sides together: it is set before the other pane navigates and cleared
 * by that pane's report or, failing that, by the end of the navigation. One promise travels along
 * the chain and is finished where the chain ends.
 */
#include "Corvane/Pane/SyncBrowsing.h"

#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/PathText.h"
#include "TransferCore/Tabs/BrowsingStep.h"

#include <QCoreApplication>

namespace corvane {

SyncBrowsing::SyncBrowsing(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks)) {}

void SyncBrowsing::setOn(bool on)
{
    if (on == isOn_)
        return;
    isOn_ = on;
    emit changed(Field::isOn);
}

void SyncBrowsing::setMirroredMove(std::optional<MirroredMove> move)
{
    if (move == mirroredMove_)
        return;
    mirroredMove_ = std::move(move);
    emit changed(Field::mirroredMove);
}

void SyncBrowsing::currentTabMoved(Side side, const std::string &from, const std::string &to)
{
    // While this is off the echo is not consumed here, so a step already under way is cleared by
    // the handler in moveThere instead.
    if (!isOn_ || consumeMirroredMove(hooks_.currentTab(side), to))
        return;
    repeatMove(from, to, hooks_.currentTab(side == Side::left ? Side::right : Side::left));
}

bool SyncBrowsing::consumeMirroredMove(const PaneModel &pane, const std::string &to)
{
    // Pane and folder must both match, so a move of the same pane to some other folder counts as a
    // new step.
    if (!mirroredMove_ || mirroredMove_->pane.data() != &pane || mirroredMove_->to != to)
        return false;
    setMirroredMove(std::nullopt);
    return true;
}

QFuture<void> SyncBrowsing::repeatMove(const std::string &from, const std::string &to, PaneModel &other)
{
    auto done = startedPromise();
    QFuture<void> future = done->future();
    if (other.flat().title()) {
        done->finish();
        return future;
    }
    // A step from /a to /a/b with the other pane in /x aims at /x/b.
    const BrowsingStep step = BrowsingStep::between(from, to, other.location());
    if (step.kind == BrowsingStep::Kind::jump) {
        hooks_.notice(QCoreApplication::translate(
            "AppModel", "The other pane did not follow: that was a jump, not a step into a folder."));
        done->finish();
        return future;
    }
    if (step.target == other.location()) {
        done->finish();
        return future;
    }
    // The other pane's own service says whether it has that folder, before the pane moves.
    runInBackground(
        this,
        [service = other.service(), target = step.target](std::stop_token stop) {
            // The worker uses its own copies of the service and the target and does not touch the
            // pane, which may be closed meanwhile.
            return service->stat(target, stop);
        },
        [this, pane = QPointer<PaneModel>(&other), target = step.target,
         done](const Outcome<RemoteEntry> &outcome) {
            if (!pane) {
                done->finish();
                return;
            }
            // A file of that name is refused just like a missing entry, before the pane has left
            // its folder.
            if (!outcome.succeeded() || outcome.value().kind != RemoteEntry::Kind::directory) {
                hooks_.notice(QCoreApplication::translate("AppModel",
                                                          "The other pane stayed where it is: it has no %1.")
                                  .arg(QString::fromStdString(std::string(PathText::lastComponent(target)))));
                done->finish();
                return;
            }
            moveThere(pane, target, done);
        });
    return future;
}

void SyncBrowsing::moveThere(QPointer<PaneModel> pane, std::string target,
                             std::shared_ptr<QPromise<void>> done)
{
    // The end handler keeps a copy and clears mirroredMove_ only while it still equals this step,
    // so a different step that has replaced it is left alone.
    const MirroredMove move{pane, target};
    // Set before navigate() is called, so that a report made during that call already finds it.
    setMirroredMove(move);
    // Its side reports the move while the pane navigates; the handler recognises it by mirroredMove.
    whenFinished(pane->navigation().navigate(target), this, [this, move, done] {
        // Whatever happened (the pane refused the folder, was not current, has gone), the step is over.
        if (mirroredMove_ == move)
            setMirroredMove(std::nullopt);
        done->finish();
    });
}

} // namespace corvane
