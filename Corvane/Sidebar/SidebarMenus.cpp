// The server sidebar's menus: a server's context menu and "More actions", both built as they open.

#include "Corvane/Profiles/FavoritesController.h"
#include "Corvane/Profiles/ServersController.h"

#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Sidebar/SidebarItems.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "Corvane/Terminal/TerminalController.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QMenu>
#include <QTreeView>

namespace corvane {

namespace {

// A name the user typed, as a menu item's title: an ampersand stays an ampersand, not a shortcut mark.
QString menuTitle(const std::string &text)
{
    // "R&D" becomes "R&&D", which the menu shows as "R&D".
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QMenu *SidebarView::makeServerMenu(const ConnectionProfile &profile, bool connected, QWidget *parent)
{
    // The menu belongs to `parent`; a caller that wants it gone sooner arranges that itself, as
    // showServerMenu does.
    auto *menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    // Every action acts on this copy of the server, taken as the menu opens.
    QAction *connectAction =
        menu->addAction(tr("Connect"), this, [this, profile] { models_.servers.openProfile(profile); });
    // Plain FTP can be connected from here only once its lack of encryption has been acknowledged
    // in the profile. The other protocols are not held back.
    connectAction->setEnabled(
        !(profile.endpoint.transferProtocol == TransferProtocol::ftp && !profile.acknowledgedUnencrypted));
    // `connected` is the state as the menu was built; the item does not come or go while the menu
    // is open.
    if (connected)
        menu->addAction(tr("Disconnect"), this, [this, profile] { models_.servers.disconnect(profile); });
    if (usesSSH(profile.endpoint.transferProtocol))
        menu->addAction(tr("Open SSH Terminal"), this, [this, profile] { models_.terminals.open(profile); });
    menu->addSeparator();
    menu->addAction(tr("Edit…"), this, [this, profile] { showEditor(profile); });

    QMenu *groups = menu->addMenu(tr("Move to group"));
    // No group id means ungrouped, so this takes the server out of its group.
    groups->addAction(tr("None"), this,
                      [this, id = profile.id()] { profiles_.moveToGroup(id, std::nullopt); });
    // The actions keep ids instead of references, as the loop's group may be gone by the time one
    // is chosen.
    for (const BookmarkGroup &group : profiles_.groups())
        groups->addAction(menuTitle(group.name), this,
                          [this, id = profile.id(), group = group.id] { profiles_.moveToGroup(id, group); });

    const std::vector<FavoritePath> favorites = profiles_.favoritesForProfile(profile.id());
    if (!favorites.empty()) {
        QMenu *folders = menu->addMenu(tr("Favourite folders"));
        // A QMenu does not show its actions' tooltips by default; without this the remote paths
        // set below would stay hidden.
        folders->setToolTipsVisible(true);
        for (const FavoritePath &favorite : favorites) {
            QAction *open = folders->addAction(menuTitle(favorite.label), this, [this, favorite] {
                models_.favorites.openServerFavorite(favorite);
            });
            open->setToolTip(QString::fromStdString(favorite.remotePath));
        }
        folders->addSeparator();
        // A second pass over the same list puts the removals together below the separator, away
        // from the items that open a folder.
        for (const FavoritePath &favorite : favorites)
            folders->addAction(tr("Remove “%1”").arg(menuTitle(favorite.label)), this,
                               [this, id = favorite.id] { profiles_.forgetFavorite(id); });
    }
    menu->addSeparator();
    // Only asks: the removal itself starts from the dialog's buttons.
    menu->addAction(tr("Remove…"), this, [this, profile] { askToRemove(profile); });
    return menu;
}

void SidebarView::fillMoreMenu(QMenu &menu)
{
    // The same menu is filled again each time, so the old items have to go first or they would
    // pile up.
    menu.clear();
    menu.addAction(tr("New group…"), this, [this] { addGroup(); });
    menu.addSeparator();
    menu.addAction(tr("Export…"), this, [this] { exportAll(); });
    menu.addAction(tr("Import…"), this, [this] { chooseImportFile(); });
    // Offered only while the system has a language model to read the text with.
    if (makeAssistant_ && makeAssistant_())
        menu.addAction(tr("Import from Text…"), this, [this] { importFromText(); });
}

void SidebarView::showServerMenu(const QPoint &position)
{
    // indexAt expects viewport coordinates, and so does the mapping to the screen below. Empty
    // space, a section and the empty line all give no profile, and then no menu.
    const QModelIndex index = list_->indexAt(position);
    const ConnectionProfile *profile = items_->profile(index);
    if (!profile)
        return;
    QMenu *menu = makeServerMenu(*profile, items_->isConnected(*profile), this);
    // popup returns at once, so the menu must outlive this call and delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(position));
}

} // namespace corvane
