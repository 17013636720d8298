/*
 * Builds the sidebar's filter field, tree and bottom bar, and turns mouse, key and menu input into
 * writes to the profiles model or into signals the owner acts on. Input reaches the list through
 * one event filter on the tree (keys) and its viewport (mouse), which looks up the row in the
 * items model and asks the delegate where its button is. Each dialog opens without blocking: its
 * slot is set and announced with stateChanged first, then cleared when the dialog finishes. A
 * timer repaints the list while some connection is being made, so that the delegate's spinners
 * turn.
 */
#include "Corvane/Sidebar/SidebarView.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sidebar/SidebarItems.h"
#include "Corvane/Sidebar/SidebarRowDelegate.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"
#include "TransferCore/Bookmarks/FavoritePath.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

constexpr int barMargin = 8;

// A name the user typed, as a menu item's title: an ampersand stays an ampersand, not a shortcut mark.
QString menuTitle(const std::string &text)
{
    // "R&D" becomes "R&&D", which the menu draws as "R&D" again.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// profiles_ is declared before imports_ in the class, so the reference is already bound when the
// ServerImports object is built from it.
SidebarView::SidebarView(Models models, QWidget *parent)
    : QWidget(parent), profiles_(models.profiles), models_(models),
      imports_(new ServerImports(profiles_, *this, OnDeviceAssistant::makeAssistant))
{
    connect(imports_, &ServerImports::stateChanged, this, &SidebarView::stateChanged);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Starts from the filter the model already holds, so a new sidebar agrees with the rows it
    // lists.
    filter_ = new QLineEdit(profiles_.filter(), this);
    filter_->setPlaceholderText(tr("Filter servers"));
    filter_->setAccessibleName(tr("Filter servers"));
    filter_->setClearButtonEnabled(true);
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(barMargin, barMargin, barMargin, barMargin / 2);
    filterRow->addWidget(filter_);
    column->addLayout(filterRow);
    connect(filter_, &QLineEdit::textChanged, &profiles_, &ProfilesModel::setFilter);
    // The comparison ends the round trip of typing, setFilter, filterChanged and back. It also
    // matters for editing: setText would move the cursor to the end even when the text is the
    // same.
    connect(&profiles_, &ProfilesModel::filterChanged, this, [this] {
        if (filter_->text() != profiles_.filter())
            filter_->setText(profiles_.filter());
    });

    items_ = new SidebarItems(profiles_, models_.connections, this);
    list_ = new QTreeView(this);
    list_->setModel(items_);
    // A view does not take ownership of its delegate, so the list is made its parent.
    list_->setItemDelegate(new SidebarRowDelegate(list_));
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setIndentation(0);
    // Stops only the user from folding a section; expandAll still works, and the sections stay
    // open.
    list_->setItemsExpandable(false);
    list_->setExpandsOnDoubleClick(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // A click on a server leaves the keyboard with the focused pane, which shows what the click opened.
    list_->setFocusPolicy(Qt::TabFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a scroll area arrive at its viewport and key events at the view itself, so
    // both are watched.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    list_->expandAll();
    // A model reset makes the tree forget which sections were expanded. This connection is made
    // after setModel, so the tree's own reset runs first and the expansion is not lost to it.
    connect(items_, &QAbstractItemModel::modelReset, list_, &QTreeView::expandAll);
    connect(list_, &QWidget::customContextMenuRequested, this, &SidebarView::showServerMenu);
    column->addWidget(list_, 1);

    column->addWidget(PromptParts::divider());
    buildBottomBar();

    spinner_.setInterval(BusyIndicator::stepMilliseconds);
    connect(&spinner_, &QTimer::timeout, list_->viewport(), qOverload<>(&QWidget::update));
    connect(&models_.connections, &ConnectionModel::connectingCountChanged, this,
            &SidebarView::followConnecting);
    // Connections may already be under way when the sidebar is built, and no signal would report
    // those.
    followConnecting();

    // A request set while the sidebar is hidden stays pending in the model, and showEvent takes it
    // later.
    connect(&models_.requests, &WindowRequests::changed, this, [this](WindowRequests::Field field) {
        if (field == WindowRequests::Field::pendingNewConnection && isVisible())
            takeNewConnectionRequest();
    });
}

void SidebarView::buildBottomBar()
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(barMargin, barMargin, barMargin, barMargin);
    addButton_ = new QToolButton(this);
    addButton_->setText(tr("Add server"));
    addButton_->setIcon(SymbolIcons::icon(QStringLiteral("plus")));
    addButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addButton_->setAutoRaise(true);
    connect(addButton_, &QToolButton::clicked, this, [this] { showEditor(ProfileEditor::newProfile()); });
    bar->addWidget(addButton_);
    bar->addStretch(1);

    moreButton_ = new QToolButton(this);
    moreButton_->setIcon(SymbolIcons::icon(QStringLiteral("ellipsis.circle")));
    moreButton_->setAccessibleName(tr("More actions"));
    moreButton_->setAutoRaise(true);
    // Built each time it opens (whether an assistant is there is asked then), and opened with popup: a tool
    // button's own menu would run a nested event loop.
    connect(moreButton_, &QToolButton::clicked, this, [this] {
        auto *menu = new QMenu(this);
        // A new menu is made per click, so each one has to delete itself or they would pile up as
        // children of the view.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMoreMenu(*menu);
        menu->popup(moreButton_->mapToGlobal(QPoint(0, moreButton_->height())));
    });
    bar->addWidget(moreButton_);
    // The cast holds because the constructor installs a QVBoxLayout on this widget before it calls
    // this method; keep that order.
    static_cast<QVBoxLayout *>(layout())->addLayout(bar);
}

void SidebarView::showEditor(const ConnectionProfile &profile)
{
    // The old editor is disconnected before it is rejected, so its finished signal cannot run
    // clearEditing and announce an empty slot in the middle of the exchange.
    if (editor_) {
        editor_->disconnect(this);
        editor_->reject();
    }
    editing_ = profile;
    // At this signal editing() already returns the new profile, but editor() does not return the
    // new dialog until present has come back.
    emit stateChanged();
    editor_ =
        ProfileEditor::present(this, profile, profiles_.profiles(), ProfileEditor::savingThrough(profiles_),
                               ProfileEditor::testingThrough(models_.connections));
    connect(editor_, &QDialog::finished, this, &SidebarView::clearEditing);
}

// Does nothing when the slot is already empty, so repeated calls send no needless stateChanged.
void SidebarView::clearEditing()
{
    if (!editing_)
        return;
    editing_.reset();
    emit stateChanged();
}

void SidebarView::clearDeleting()
{
    if (!deleting_)
        return;
    deleting_.reset();
    emit stateChanged();
}

void SidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeNewConnectionRequest();
}

void SidebarView::takeNewConnectionRequest()
{
    if (!models_.requests.pendingNewConnection())
        return;
    // The flag is cleared before the editor opens, so one request opens one editor even if this
    // method is reached again meanwhile.
    models_.requests.setPendingNewConnection(false);
    showEditor(ProfileEditor::newProfile());
}

void SidebarView::addGroup()
{
    isAddingGroup_ = true;
    emit stateChanged();
    // The name is only checked in the sheet; the group is stored once the sheet has closed with it.
    auto *sheet = new NameSheet(
        tr("New group"), tr("Create"), QString(),
        [](const QString &) -> std::optional<QString> { return std::nullopt; }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    groupSheet_ = sheet;
    // QDialog emits accepted before finished, so the group is handed to the model while
    // isAddingGroup is still true. Deletion on close is deferred, which keeps the sheet readable
    // here.
    connect(sheet, &QDialog::accepted, this,
            [this, sheet] { profiles_.addGroup(sheet->nameEdit()->text().toStdString()); });
    connect(sheet, &QDialog::finished, this, [this] {
        isAddingGroup_ = false;
        emit stateChanged();
    });
    sheet->open();
}

void SidebarView::followConnecting()
{
    const auto &counts = models_.connections.connectingCount();
    // An entry may stay in the map at zero: counts of 0 and 2 keep the timer running, while 0 and
    // 0 stop it.
    const bool any = std::ranges::any_of(counts, [](const auto &entry) { return entry.second > 0; });
    // Starting a running QTimer would restart its interval, and frequent count changes could then
    // hold back the next repaint.
    if (any && !spinner_.isActive())
        spinner_.start();
    else if (!any)
        spinner_.stop();
}

// The position is in viewport coordinates, as are indexAt and visualRect. A row without a button
// gives an empty rectangle, which contains no point, so the click is left to the tree.
bool SidebarView::clickButtonAt(const QPoint &position)
{
    const QModelIndex index = list_->indexAt(position);
    if (!index.isValid() ||
        !SidebarRowDelegate::buttonRect(*items_, index, list_->visualRect(index)).contains(position))
        return false;
    if (const BookmarkGroup *group = items_->group(index))
        profiles_.removeGroup(group->id);
    else if (const ConnectionProfile *profile = items_->profile(index))
        emit disconnectRequested(*profile);
    return true;
}

void SidebarView::takeKeyboard()
{
    // The loop condition does the stopping: break leaves only the inner loop, and the next check
    // finds a server as the current row. With an empty first section and two servers in the
    // second, the first of those two is chosen. A server that is already current skips the loop.
    for (int section = 0; !items_->profile(list_->currentIndex()) && section < items_->rowCount();
         ++section) {
        const QModelIndex parent = items_->index(section, 0);
        for (int row = 0; row < items_->rowCount(parent); ++row) {
            if (const QModelIndex index = items_->index(row, 0, parent); items_->profile(index)) {
                list_->setCurrentIndex(index);
                break;
            }
        }
    }
    list_->setFocus(Qt::ShortcutFocusReason);
}

bool SidebarView::listKeyPressed(const QKeyEvent &key)
{
    // Shift and the keypad flag are masked out, so Shift+Tab and the keypad's Enter count as
    // plain. Ctrl+Shift+Return still has Ctrl left over and goes on to the tree.
    const bool plain = (key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    if (!plain)
        return false;
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Escape) {
        emit keyboardLeft();
        return true;
    }
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    if (const ConnectionProfile *profile = items_->profile(list_->currentIndex())) {
        // Once the server shows, the keyboard goes where opening it puts the focus: to the left pane.
        openedByKeyboard_ = profile->id();
        emit openRequested(*profile);
    }
    // Return is consumed on a row without a server too, so the tree does not handle it.
    return true;
}

void SidebarView::serverOpened(const ConnectionProfile &profile)
{
    // An empty slot equals no id, so servers opened by mouse or menu end here. A second Enter on
    // another server replaces the id, and the first server's completion is then ignored.
    if (openedByKeyboard_ != profile.id())
        return;
    // Cleared even when the opening failed, so one Enter moves the keyboard at most once. The
    // focus check below leaves the keyboard alone if the user has moved it elsewhere meanwhile.
    openedByKeyboard_.reset();
    if (list_->hasFocus() && items_->isConnected(profile))
        emit keyboardLeft();
}

// Returning true keeps the event from the tree, and false lets the tree handle it as well.
bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress)
        return listKeyPressed(*static_cast<QKeyEvent *>(event));
    if (watched != list_->viewport())
        return QWidget::eventFilter(watched, event);
    const auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse || mouse->button() != Qt::LeftButton)
        return false;
    const QPoint position = mouse->position().toPoint();
    if (event->type() == QEvent::MouseButtonRelease)
        return clickButtonAt(position);
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex index = list_->indexAt(position);
        const ConnectionProfile *profile = items_->profile(index);
        // A double-click on a row's button must not also open the server; like one on a header or
        // on empty space, it is swallowed.
        if (!profile ||
            SidebarRowDelegate::buttonRect(*items_, index, list_->visualRect(index)).contains(position))
            return true;
        emit openRequested(*profile);
        return true;
    }
    return false;
}

void SidebarView::askToRemove(const ConnectionProfile &profile)
{
    // Disconnecting first keeps the old box's finished handler from running, so closing it can
    // neither remove a server nor clear the slot filled below.
    if (removalDialog_) {
        removalDialog_->disconnect(this);
        removalDialog_->close();
    }
    deleting_ = profile;
    emit stateChanged();

    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("Corvane"));
    box->setIcon(QMessageBox::Warning);
    // Plain text, so that a server name containing markup is shown as typed.
    box->setTextFormat(Qt::PlainText);
    box->setText(tr("Remove %1?").arg(QString::fromStdString(profile.name)));
    PromptParts::setPlainInformativeText(
        *box, tr("Nothing on the server is changed. Only this computer's saved settings are removed."));
    QPushButton *withSecret =
        box->addButton(tr("Remove server and its saved password"), QMessageBox::DestructiveRole);
    QPushButton *keepingSecret =
        box->addButton(tr("Remove server, keep the password"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Neither removal is what Return does.
    box->setDefaultButton(cancel);
    // Escape and the window's close button then count as Cancel, which matches neither removal in
    // the handler below.
    box->setEscapeButton(cancel);
    // Whichever way the box closes, the slot is cleared at once; a removal runs on without the box.
    connect(box, &QMessageBox::finished, this, [this, box, withSecret, keepingSecret, profile] {
        const QAbstractButton *clicked = box->clickedButton();
        if (clicked == withSecret)
            profiles_.remove(profile, ProfilesModel::SavedSecret::remove);
        else if (clicked == keepingSecret)
            profiles_.remove(profile, ProfilesModel::SavedSecret::keep);
        clearDeleting();
    });
    removalDialog_ = box;
    box->open();
}

// -- The menus --

QMenu *SidebarView::makeServerMenu(const ConnectionProfile &profile, bool connected, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    // Every action acts on this copy of the server, taken as the menu opens.
    QAction *connectAction =
        menu->addAction(tr("Connect"), this, [this, profile] { emit openRequested(profile); });
    // Only plain FTP that has not been acknowledged as unencrypted disables the item; acknowledged
    // FTP and the other protocols keep it enabled.
    connectAction->setEnabled(
        !(profile.endpoint.transferProtocol == TransferProtocol::ftp && !profile.acknowledgedUnencrypted));
    if (connected)
        menu->addAction(tr("Disconnect"), this, [this, profile] { emit disconnectRequested(profile); });
    if (usesSSH(profile.endpoint.transferProtocol))
        menu->addAction(tr("Open SSH Terminal"), this, [this, profile] { emit terminalRequested(profile); });
    menu->addSeparator();
    menu->addAction(tr("Edit…"), this, [this, profile] { showEditor(profile); });

    QMenu *groups = menu->addMenu(tr("Move to group"));
    groups->addAction(tr("None"), this,
                      [this, id = profile.id()] { profiles_.moveToGroup(id, std::nullopt); });
    // The ids are copied into the actions, since the list of groups may be reloaded while the menu
    // is open.
    for (const BookmarkGroup &group : profiles_.groups())
        groups->addAction(menuTitle(group.name), this,
                          [this, id = profile.id(), group = group.id] { profiles_.moveToGroup(id, group); });

    const std::vector<FavoritePath> favorites = profiles_.favoritesForProfile(profile.id());
    if (!favorites.empty()) {
        QMenu *folders = menu->addMenu(tr("Favourite folders"));
        folders->setToolTipsVisible(true);
        // The favourites are walked twice, so the items that open a folder stand together above
        // the separator and those that remove one below it. Each action holds its own copy, as the
        // vector is gone once this method returns.
        for (const FavoritePath &favorite : favorites) {
            QAction *open = folders->addAction(menuTitle(favorite.label), this,
                                               [this, favorite] { emit favoriteRequested(favorite); });
            open->setToolTip(QString::fromStdString(favorite.remotePath));
        }
        folders->addSeparator();
        for (const FavoritePath &favorite : favorites)
            folders->addAction(tr("Remove “%1”").arg(menuTitle(favorite.label)), this,
                               [this, id = favorite.id] { profiles_.forgetFavorite(id); });
    }
    menu->addSeparator();
    menu->addAction(tr("Remove…"), this, [this, profile] { askToRemove(profile); });
    return menu;
}

void SidebarView::fillMoreMenu(QMenu &menu)
{
    // Emptying first lets the same menu be filled again without doubled items.
    menu.clear();
    menu.addAction(tr("New group…"), this, [this] { addGroup(); });
    menu.addSeparator();
    menu.addAction(tr("Export…"), this, [this] { imports_->exportAll(); });
    menu.addAction(tr("Import…"), this, [this] { imports_->chooseImportFile(); });
    // Offered only while the system has a language model to read the text with.
    if (imports_->canImportText())
        menu.addAction(tr("Import from Text…"), this, [this] { imports_->importFromText(); });
}

void SidebarView::showServerMenu(const QPoint &position)
{
    const QModelIndex index = list_->indexAt(position);
    const ConnectionProfile *profile = items_->profile(index);
    // Section headers, the empty line and blank space have no server, and so no menu.
    if (!profile)
        return;
    // Whether the server is connected is read once here; the open menu does not follow later
    // changes.
    QMenu *menu = makeServerMenu(*profile, items_->isConnected(*profile), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(position));
}

} // namespace corvane
