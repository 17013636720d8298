/*
 * Builds the menus from tables of rows and keeps each row's text, key, enabled state and check in
 * step with the models. fill() makes the actions and records them in rows_ beside their rows;
 * showing a menu calls update(), which first rebuilds it if its rows come from the models, then
 * refreshes them. Changed key bindings are applied at once, without waiting for a menu to open.
 * Choosing a row ends in its action's triggered signal, by mouse or by key, and the event filter
 * marks the choices made by key.
 */
#include "Corvane/Menus/MenuBar.h"

#include "Corvane/Commands/CommandOrigin.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Keyboard/CommandKeys.h"
#include "Corvane/Keyboard/KeyNames.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Menus/MenuMnemonics.h"
#include "Corvane/Menus/MenuTables.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcutEvent>
#include <QTimer>

namespace corvane {

MenuBar::MenuBar(MenuModels models, std::vector<MenuSpec> menus, QWidget *parent)
    : QMenuBar(parent), models_(std::move(models))
{
    for (const MenuSpec &spec : menus) {
        QMenu *menu = addMenu(shownVerbatim(spec.title));
        fill(*menu, spec.rows);
        connect(menu, &QMenu::aboutToHide, this, &MenuBar::giveBackKeyboardLater);
        topLevel_.push_back({spec.title, spec.openedBy, menu});
    }
    // Rows get their state before any menu has been shown, since a disabled action's key does
    // nothing. updateRows only looks up menus already in the map, whereas update() could add and
    // erase entries during this loop.
    for (auto &[menu, bound] : rows_)
        updateRows(*menu);
    applyMnemonics();
    connect(&models_.shortcuts, &ShortcutsModel::bindingsChanged, this, &MenuBar::applyKeys);
    connect(&models_.shortcuts, &ShortcutsModel::bindingsChanged, this, &MenuBar::applyMnemonics);
    connect(&models_.shortcuts, &ShortcutsModel::preferencesChanged, this, &MenuBar::applyKeys);
}

MenuBar::MenuBar(MenuModels models, QWidget *parent) : MenuBar(std::move(models), MenuTables::menus(), parent)
{}

QMenu *MenuBar::menu(const QString &title) const
{
    // Searches the titles as given in the table, because the menus' own titles carry mnemonic
    // marks.
    const auto found = std::ranges::find(topLevel_, title, &TopLevel::title);
    return found == topLevel_.end() ? nullptr : found->menu.data();
}

void MenuBar::openUnderTitle(const QString &title)
{
    QMenu *opened = menu(title);
    if (!opened || !opened->menuAction()->isVisible() || !opened->menuAction()->isEnabled())
        return;
    // Opened by the bar, the menu is the bar's own: under its title, and Left and Right go to its
    // neighbours as they do from a mnemonic.
    setActiveAction(opened->menuAction());
    // The bar may not have opened the menu, so a row is highlighted only when it is really
    // showing.
    if (opened->isVisible())
        activateFirstRow(*opened);
}

QString MenuBar::shownVerbatim(const QString &text)
{
    // Qt reads a single ampersand as a mnemonic mark, so "Copy & Move" becomes "Copy && Move" to
    // show as written.
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

void MenuBar::applyMnemonics()
{
    std::vector<MenuSpec> titles;
    for (const TopLevel &entry : topLevel_)
        titles.push_back({entry.title, {}, entry.openedBy});
    // The letters match topLevel_ by index, so the titles are passed in that order and none is
    // left out.
    const std::vector<std::optional<QChar>> letters =
        MenuMnemonics::letters(titles, models_.shortcuts.bindings());
    for (std::size_t index = 0; index < topLevel_.size(); ++index) {
        if (QMenu *shown = topLevel_[index].menu)
            shown->setTitle(MenuMnemonics::marked(topLevel_[index].title, letters[index]));
    }
}

void MenuBar::fill(QMenu &menu, const std::vector<MenuRow> &rows)
{
    // Only the first fill of a menu connects the signal. A refill from update() finds the entry
    // still there and so doesn't connect a second time.
    if (rows_.try_emplace(&menu).second)
        connect(&menu, &QMenu::aboutToShow, this, [this, &menu] { update(menu); });
    for (const MenuRow &row : rows) {
        switch (row.kind) {
        case MenuRow::Kind::separator:
            menu.addSeparator();
            break;
        case MenuRow::Kind::textLine:
            menu.addAction(shownVerbatim(row.title))->setEnabled(false);
            break;
        case MenuRow::Kind::submenu: {
            QMenu *submenu = menu.addMenu(shownVerbatim(row.title));
            if (row.fillsMenu) {
                // Here fill is the captured function of the row, not the member. It runs at each
                // showing, and as the submenu has no entry in rows_, update() never touches it.
                connect(submenu, &QMenu::aboutToShow, this,
                        [this, submenu, fill = row.fillsMenu] { fill(models_, *submenu); });
            } else if (row.rowsOf) {
                // The row is copied because the table it comes from need not last as long as the
                // menu, and update() asks it for rows again at each showing.
                builtFromModel_[submenu] = std::make_shared<const MenuRow>(row);
                fill(*submenu, row.rowsOf(models_));
            } else {
                fill(*submenu, row.rows);
            }
            break;
        }
        case MenuRow::Kind::button:
        case MenuRow::Kind::toggle: {
            QAction *action = menu.addAction(shownVerbatim(row.title));
            action->setCheckable(row.kind == MenuRow::Kind::toggle);
            // Shared by the handler and rows_, so the row outlives the table passed in.
            auto shared = std::make_shared<const MenuRow>(row);
            connect(action, &QAction::triggered, this, [this, shared] {
                if (shared->action)
                    shared->action->run(models_);
            });
            action->installEventFilter(this);
            if (row.fixedKey) {
                action->setShortcut(*row.fixedKey);
                action->setShortcutContext(row.fixedKeyContext);
            }
            // A row with keyOf has its shortcut set here, replacing a fixed key; without keyOf
            // this does nothing and the fixed key stays.
            applyKey(*action, row);
            rows_[&menu].push_back({action, std::move(shared)});
            break;
        }
        }
    }
}

void MenuBar::popUpFromKeyboard(QMenu &menu, QPoint global)
{
    // A menu popped up this way starts with no row highlighted, so one is chosen for the keyboard.
    menu.popup(global);
    activateFirstRow(menu);
}

void MenuBar::activateFirstRow(QMenu &menu)
{
    const QList<QAction *> items = menu.actions();
    const auto first = std::ranges::find_if(items, [](const QAction *action) {
        return !action->isSeparator() && action->isVisible() && action->isEnabled();
    });
    if (first != items.end())
        menu.setActiveAction(*first);
}

void MenuBar::giveBackKeyboardLater()
{
    // Escape in a menu opened from the bar leaves the bar holding the keyboard; once no menu is open any
    // more, the bar lets it go back to where it was, as Escape on the bar itself does.
    QTimer::singleShot(0, this, [this] {
        // The signal comes before the menu is hidden, and moving to a neighbouring menu opens
        // another, so both conditions are tested a turn later.
        if (QApplication::activePopupWidget() || !hasFocus())
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &escape);
    });
}

bool MenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // A row's key reaches its action as a Shortcut event, which triggers the action; triggering it here
    // instead lets the row tell the registry that a key chose it.
    auto *action = qobject_cast<QAction *>(watched);
    if (!action || event->type() != QEvent::Shortcut || static_cast<QShortcutEvent *>(event)->isAmbiguous())
        return QMenuBar::eventFilter(watched, event);
    // In force until this function returns, so whatever the action calls directly sees the key as
    // its origin.
    const CommandOriginScope byKey(CommandOrigin::key);
    action->activate(QAction::Trigger);
    return true;
}

void MenuBar::update(QMenu &menu)
{
    if (const auto built = builtFromModel_.find(&menu); built != builtFromModel_.end()) {
        // A pointer of its own keeps the row alive while the maps change below.
        const std::shared_ptr<const MenuRow> row = built->second;
        // Must precede clear(), which takes away the actions through which the submenus are found
        // and doesn't delete the submenus.
        dropSubmenus(menu);
        menu.clear();
        // The list is emptied but its entry stays, which is how fill() knows the menu is already
        // connected.
        rows_[&menu].clear();
        fill(menu, row->rowsOf(models_));
    }
    updateRows(menu);
}

void MenuBar::updateRows(QMenu &menu)
{
    for (const Bound &bound : rows_[&menu]) {
        if (!bound.action)
            continue;
        const MenuRow &row = *bound.row;
        showTitleAndKey(*bound.action, row);
        bound.action->setEnabled(isEnabled(row));
        // A row's own check rule goes before the registry's on-state.
        if (row.checkedWhen)
            bound.action->setChecked(row.checkedWhen(models_));
        else if (row.kind == MenuRow::Kind::toggle)
            bound.action->setChecked(isOn(row));
    }
}

bool MenuBar::isEnabled(const MenuRow &row) const
{
    // The first rule that applies decides: no action means disabled, then the row's own condition,
    // then the registry for its command. An action with no command, such as a plain call, is
    // enabled.
    if (!row.action)
        return false;
    if (row.enabledWhen)
        return row.enabledWhen(models_);
    if (const std::optional<MenuCommand> command = row.action->menuCommand())
        return models_.commands.isEnabled(*command);
    const std::optional<AppCommand> command = row.action->command();
    return !command || models_.commands.isEnabled(*command);
}

bool MenuBar::isOn(const MenuRow &row) const
{
    const std::optional<AppCommand> command = row.action ? row.action->command() : std::nullopt;
    return command && models_.commands.isOn(*command);
}

void MenuBar::dropSubmenus(QMenu &menu)
{
    // actions() returns a copy of the list, so deleting a submenu, which removes its action from
    // the menu, doesn't disturb the loop.
    for (QAction *action : menu.actions()) {
        QMenu *submenu = action->menu();
        if (!submenu)
            continue;
        // Deepest first: the maps are keyed by menu address, so nested entries must go while their
        // menus can still be reached.
        dropSubmenus(*submenu);
        rows_.erase(submenu);
        builtFromModel_.erase(submenu);
        delete submenu;
    }
}

void MenuBar::applyKeys()
{
    for (auto &[menu, bound] : rows_) {
        for (const Bound &entry : bound) {
            if (entry.action)
                applyKey(*entry.action, *entry.row);
        }
    }
}

void MenuBar::applyKey(QAction &action, const MenuRow &row) const
{
    if (!row.keyOf)
        return;
    const ShortcutsModel &shortcuts = models_.shortcuts;
    // Only a key the menu item serves is the action's shortcut: the key-down monitor's keys show in the
    // item but stay the monitor's, so that each key runs its command once.
    QKeySequence key;
    if (shortcuts.keyEquivalent(*row.keyOf)) {
        if (const std::optional<KeyBinding> &binding = shortcuts.bindings().binding(*row.keyOf))
            key = KeyNames::keySequence(*binding);
    }
    // When no key was found the empty sequence takes away the former shortcut.
    action.setShortcut(key);
    action.setShortcutContext(Qt::WindowShortcut);
    showTitleAndKey(action, row);
}

void MenuBar::showTitleAndKey(QAction &action, const MenuRow &row) const
{
    // A row's own state test decides alone when it has one; otherwise the second title shows only
    // if it isn't empty and the command is on.
    const bool stateHolds = row.titleState ? row.titleState(models_) : !row.stateTitle.isEmpty() && isOn(row);
    const QString title = shownVerbatim(stateHolds ? row.stateTitle : row.title);
    action.setText(row.keyOf ? CommandKeys::itemText(title, models_.shortcuts, *row.keyOf) : title);
}

} // namespace corvane
