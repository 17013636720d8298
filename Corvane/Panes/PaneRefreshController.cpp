/*
 * Connects the two sides' tabs to a folder refresh, to synchronised browsing and to reloads that
 * run one after another. The refresh and the browsing fetch tabs through callbacks when they need
 * them, so they hold no tab list of their own that could go stale. The tab-move callbacks are
 * different: each carries the side it was installed for, so an exchange of the sides has to
 * install them again. The swap and browsing commands go through the same public methods that other
 * callers use.
 */
#include "Corvane/Panes/PaneRefreshController.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/FolderRefresh.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PanesInTurn.h"
#include "Corvane/Pane/SyncBrowsing.h"
#include "Corvane/Panes/AppPaneCommands.h"
#include "Corvane/Threads/FutureSteps.h"

namespace corvane {

namespace {

// Lists `panes` one after another keeping their entries; the future finishes after the last.
QFuture<void> reloadInTurn(QObject *owner, std::vector<QPointer<PaneModel>> panes)
{
    auto done = startedPromise();
    // Each waiting pane is held by a QPointer, so one deleted before its turn reads as null
    // instead of dangling. The final callback keeps its own copy of `done`, as it can run after
    // this function returns.
    inTurn(
        owner, std::move(panes),
        [](PaneModel &pane) { return std::optional(pane.navigation().reload(true)); },
        [done] { done->finish(); });
    return done->future();
}

} // namespace

PaneRefreshController::PaneRefreshController(PaneSides &sides, QObject *parent)
    : QObject(parent), sides_(sides)
{
    folderRefresh_ = std::make_unique<FolderRefresh>([this] {
        // Background tabs are included, left side first: two tabs on the left and three on the
        // right give five entries.
        std::vector<QPointer<PaneModel>> tabs;
        for (PaneTabsModel *side : {&sides_.left(), &sides_.right()})
            for (std::size_t index = 0; index < side->count(); ++index)
                tabs.emplace_back(&side->tab(index));
        return tabs;
    });
    browsing_ = std::make_unique<SyncBrowsing>(SyncBrowsing::Hooks{
        .currentTab = [this](SyncBrowsing::Side side) -> PaneModel & {
            return (side == SyncBrowsing::Side::left ? sides_.left() : sides_.right()).currentTab();
        },
        .notice = [this](const QString &text) { emit said(AppMessage::notice, text); },
    });
}

// Defined here because the header only forward declares the types its unique_ptr members must
// delete.
PaneRefreshController::~PaneRefreshController() = default;

void PaneRefreshController::noteChangedFolders(const std::vector<TouchedFolder> &folders)
{
    folderRefresh_->note(folders);
}

QFuture<void> PaneRefreshController::reloadBothCurrentTabs()
{
    return reloadInTurn(this, {&sides_.left().currentTab(), &sides_.right().currentTab()});
}

QFuture<void> PaneRefreshController::reloadPanes(PaneModel &first, PaneModel &second)
{
    return reloadInTurn(this, {&first, &second});
}

bool PaneRefreshController::synchronisedBrowsing() const
{
    return browsing_->isOn();
}

void PaneRefreshController::setSynchronisedBrowsing(bool on)
{
    browsing_->setOn(on);
}

void PaneRefreshController::watchCurrentTabMoves()
{
    // The sides outlive the controller and keep these callbacks, so a QPointer turns a late call
    // into nothing.
    const QPointer<PaneRefreshController> self = this;
    for (const SyncBrowsing::Side side : {SyncBrowsing::Side::left, SyncBrowsing::Side::right}) {
        PaneTabsModel &tabs = side == SyncBrowsing::Side::left ? sides_.left() : sides_.right();
        tabs.setOnCurrentTabMoved([self, side](const std::string &from, const std::string &to) {
            if (self)
                self->browsing_->currentTabMoved(side, from, to);
        });
    }
}

void PaneRefreshController::swapPanes()
{
    // The exchange comes first, so that each callback is installed on the tabs that now belong to
    // its side.
    sides_.swap();
    watchCurrentTabMoves();
}

void PaneRefreshController::registerCommands(CommandRegistry &registry)
{
    constexpr const char *owner = "pane refresh";
    registry.add(AppCommand::swapPanes, owner, [this] { swapPanes(); });
    registry.add(AppCommand::synchronisedBrowsing, owner,
                 [this] { setSynchronisedBrowsing(!synchronisedBrowsing()); });
    registry.setOnWhen(AppCommand::synchronisedBrowsing, [this] { return synchronisedBrowsing(); });
    registry.add(AppCommand::equalizePanes, owner, [this] {
        if (const std::optional<QString> refusal = otherPaneRefusal(sides_))
            emit said(AppMessage::notice, *refusal);
        else
            equalizePanes(sides_);
    });
}

} // namespace corvane
