// The pane view's side of the row menu: what the menu is built from, the row's preparation, and the popup
// once the disk has been read.

#include "Corvane/Pane/Clipboard.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/PaneView.h"
#include "Corvane/Panes/RowContextMenu.h"
#include "Corvane/Threads/Background.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace corvane {

namespace {

// PaneView keeps its listing as a plain QWidget. The cast is unchecked, so `listing` must point to
// a PaneListingArea; any other widget would be undefined behaviour.
PaneListingModel &listingOf(QWidget *listing)
{
    return static_cast<PaneListingArea *>(listing)->listingModel();
}

// Remoteness is tested first, so a remote pane counts as a server even when beforeArchive() is
// set. Only a `thisComputer` result lets showRowMenu read the disk.
RowContextMenu::PaneKind paneKindOf(const PaneModel &pane)
{
    if (pane.isRemote())
        return RowContextMenu::PaneKind::server;
    return pane.beforeArchive() ? RowContextMenu::PaneKind::insideArchive
                                : RowContextMenu::PaneKind::thisComputer;
}

} // namespace

bool PaneView::prepareContextMenu(const RemoteEntry &entry)
{
    PaneListingModel &listing = listingOf(listing_);
    // The row is looked up by name at this moment, because the listing may have changed since the
    // menu was built. The check comes before the focus moves, so a vanished entry leaves focus and
    // marks as they were.
    const int row = listing.rowOf(entry.name);
    if (row < 0)
        return false;
    models_.sides.focus(pane_);
    setListingFocused(true);
    listing.prepareContextMenu(row);
    return true;
}

QList<QUrl> PaneView::dragURLs(const RemoteEntry &entry, const QUrl &entryUrl) const
{
    const PaneListingModel &listing = listingOf(listing_);
    return listing.dragUrls(listing.rowOf(entry.name), entryUrl);
}

QMenu *PaneView::makeRowMenu(const RemoteEntry &entry, RowContextMenu::Facts facts)
{
    const std::optional<std::string> path = pane_.fullPath(entry);
    RowContextMenu::State state;
    state.pane = paneKindOf(pane_);
    state.entry = entry;
    state.hasPath = path.has_value();
    state.pasteEnabled = RowContextMenu::pasteIsEnabled(
        models_.requests.clipboardIsCurrent(),
        ClipboardItems::fileURLs(QGuiApplication::clipboard()->mimeData()).size());
    state.hasApplications = !facts.applications.empty();
    state.hasDriveLink = facts.driveLink.has_value();

    // The callbacks run when a menu item is chosen, so they hold their own copies of the entry and
    // path instead of references into the listing.
    RowContextMenu::Host host;
    host.context = this;
    host.prepare = [this, entry] { return prepareContextMenu(entry); };
    host.reportFailure = [this](std::optional<QString> text) {
        sheets_->setOperationFailure(std::move(text));
    };
    host.editPermissions = [this, entry] { sheets_->setSheet(Sheet{Sheet::Kind::permissions, {entry}}); };
    host.shared = [this, entry, path] {
        if (!path)
            return QList<QUrl>();
        return dragURLs(entry, PaneListingModel::entryUrl(entry, *path));
    };
    return RowContextMenu::build(state, path, std::move(facts), rowMenuModels_, std::move(host), this);
}

void PaneView::showRowMenu(const RemoteEntry &entry, const QPoint &globalPosition)
{
    // Advancing comes before the branch below, so even a menu that needs no disk read makes an
    // earlier read stale.
    const std::int64_t request = rowMenuRequest_.advance();
    const auto popUp = [this, entry, globalPosition](RowContextMenu::Facts facts) {
        QMenu *menu = makeRowMenu(entry, std::move(facts));
        // The choice runs before the deferred deletion.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        menu->popup(globalPosition);
    };
    const std::optional<std::string> path = pane_.fullPath(entry);
    if (paneKindOf(pane_) != RowContextMenu::PaneKind::thisComputer || !path) {
        // Rows on a server, inside an archive or without a path have nothing to read locally; the
        // menu opens at once with default facts.
        popUp({});
        return;
    }
    runInBackground(
        this,
        [path = *path, kind = entry.kind](std::stop_token) {
            return RowContextMenu::localRowFacts(path, kind);
        },
        [this, request, popUp](Outcome<RowContextMenu::Facts> outcome) {
            // If row B is asked for while row A is still being read, A's result arrives with an
            // outdated number and is dropped, so only B's menu pops up.
            if (!rowMenuRequest_.isCurrent(request))
                return;
            // A failed read still gives a menu, built from default facts.
            popUp(outcome.succeeded() ? std::move(outcome.value()) : RowContextMenu::Facts{});
        });
}

} // namespace corvane
