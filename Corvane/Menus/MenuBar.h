#pragma once

// The main window's menu bar, built by hand from the menu tables (MenuTables.h): File, View, Panes,
// Selection, Tools and Help. There is no application menu ("Quit Corvane" ends the File menu) and no Edit or
// Window menu: text fields keep their own keys and context menus.
//
// - Built once. Each menu brings its rows' titles, enabled states and check marks up to date with the model
//   when it is about to show; a submenu built from the model (the tab layouts) is rebuilt then too. Nothing
//   here follows the panes while the menus are closed.
// - Keys: a row that names a command shows its command's key in the bindings in force, written as
//   KeyBinding::displayText writes it, wherever the key is served (CommandKeys::menuKey); set again
//   whenever the bindings or the function-key setting change. Only a key the item serves is its shortcut,
//   so that each key runs its command once. Those work while the main window is the active one
//   (Qt::WindowShortcut), so that no menu key reaches the settings or a terminal window; a row with a key
//   of its own says where that key works. A row chosen by its key tells the registry so.
// - A row that shows data escapes "&", so that it shows as typed. A top-level title's mnemonic is the
//   letter MenuMnemonics gives it for the bindings in force, set again whenever they change, so that no
//   Alt key shows on one menu and opens another.
// - The keyboard: a menu that a command opens (openUnderTitle) is the bar's own, under its title, as one
//   opened by its mnemonic, so Left and Right go to the neighbouring menus there too; once a menu closes and
//   no other is open, the keyboard is back where it was before (the bar does not keep it).
//
// GUI thread only.

#include "Corvane/Menus/MenuModels.h"
#include "Corvane/Menus/MenuRow.h"

#include <QMenuBar>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QMenu;

namespace corvane {

class MenuBar : public QMenuBar {
    Q_OBJECT
public:
    MenuBar(MenuModels models, std::vector<MenuSpec> menus, QWidget *parent = nullptr);
    // The application's menus (MenuTables::menus).
    explicit MenuBar(MenuModels models, QWidget *parent = nullptr);

    // The top-level menu titled `title` (as its spec names it, without a mnemonic), or nullptr.
    QMenu *menu(const QString &title) const;
    // Opens the top-level menu titled `title` under its title, with its first row that can be chosen
    // active; nothing for a title the bar does not have.
    void openUnderTitle(const QString &title);

    // `text` as a menu shows it verbatim: every "&" doubled.
    static QString shownVerbatim(const QString &text);
    // Pops `menu` up at `global` with its first row that can be chosen active, so that Enter chooses it.
    static void popUpFromKeyboard(QMenu &menu, QPoint global);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Bound {
        QPointer<QAction> action;
        std::shared_ptr<const MenuRow> row;
    };

    struct TopLevel {
        QString title;
        std::vector<AppCommand> openedBy;
        QPointer<QMenu> menu;
    };

    void fill(QMenu &menu, const std::vector<MenuRow> &rows);
    static void activateFirstRow(QMenu &menu);
    // Marks each top-level title's mnemonic for the bindings in force.
    void applyMnemonics();
    void giveBackKeyboardLater();
    // Brings the rows of `menu` up to date with the model (and rebuilds it when it is built from the model).
    void update(QMenu &menu);
    // Brings the titles, enabled states and check marks of `menu`'s rows up to date with the model.
    void updateRows(QMenu &menu);
    // Whether a row can be chosen now: its own condition, or the registry's for the command it performs.
    bool isEnabled(const MenuRow &row) const;
    // Whether the command a row performs is on, as the registry says; false for a row without one.
    bool isOn(const MenuRow &row) const;
    // Forgets `menu`'s submenus and deletes them.
    void dropSubmenus(QMenu &menu);
    void applyKeys();
    void applyKey(QAction &action, const MenuRow &row) const;
    // Sets the item's text: the row's title for the model's state, then its command's key after a tab.
    void showTitleAndKey(QAction &action, const MenuRow &row) const;

    MenuModels models_;
    std::vector<TopLevel> topLevel_;
    std::map<QMenu *, std::vector<Bound>> rows_;
    // The submenus built from the model, with the row that builds them.
    std::map<QMenu *, std::shared_ptr<const MenuRow>> builtFromModel_;
};

} // namespace corvane
