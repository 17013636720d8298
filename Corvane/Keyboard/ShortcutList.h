#pragma once

// The list of the shortcut settings: the commands grouped for a filter text (shortcutGroups), and the
// two-level item model a tree view shows of them (ShortcutListModel): one row per group, headed by its
// name, with one row per command under it. A command row has three columns: its title, its key button
// ("Ctrl+Shift+Y", "not bound", or "F8, Del" where the listing serves a key of its own) and its unbind
// button; both buttons are drawn by the view's delegate from what the model says, so no row has a widget of
// its own. The model follows the bindings of the shortcut model and changes its rows only when the filter
// changes. GUI thread only (shortcutGroups: any thread).

#include "TransferCore/Commands/AppCommand.h"
#include "TransferCore/Commands/KeyBinding.h"

#include <QAbstractItemModel>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

class ShortcutsModel;

struct ShortcutGroup {
    std::string_view name;
    std::vector<AppCommand> commands;
    bool operator==(const ShortcutGroup &) const = default;
};

// The commands a filter keeps, by group: every command for an empty filter, else those whose title, or
// whose group's name, contains the filter as typed (not trimmed), letter case ignored (composed and
// case-folded, as the other filters of the application compare). Groups without a kept command are left
// out; commands are sorted by title and groups by name, both in plain character order.
std::vector<ShortcutGroup> shortcutGroups(std::string_view filter);

class ShortcutListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { titleColumn, keyColumn, unbindColumn };
    static constexpr int columns = 3;
    // The command of a row, as its position in the catalogue (an int); none for a group's row.
    static constexpr int commandRole = Qt::UserRole + 1;

    // `shortcuts` must outlive the model.
    explicit ShortcutListModel(const ShortcutsModel &shortcuts, QObject *parent = nullptr);

    // Lists the groups of `filter`; the rows change only when the groups do.
    void setFilter(const QString &filter);
    const std::vector<ShortcutGroup> &groups() const { return groups_; }

    // The command a row stands for; none for a group's row or an invalid index.
    std::optional<AppCommand> command(const QModelIndex &index) const;
    // The cell of `command` in `column`; invalid when the filter hides it.
    QModelIndex indexOf(AppCommand command, int column) const;
    bool isGroupRow(const QModelIndex &index) const;

    // A key button's label: the command's binding ("not bound" without one), then the keys the listing
    // serves for it in any case (BindingSet::listingKeys), as in "Ctrl+Backspace, Del". Its and the unbind
    // button's accessible names, the key button's help (empty unless the listing has keys of its own) and
    // the unbind button's help.
    static QString keyText(AppCommand command, const std::optional<KeyBinding> &binding);
    static QString keyAccessibleName(AppCommand command, const std::optional<KeyBinding> &binding);
    static QString keyHelp(AppCommand command);
    static QString unbindAccessibleName(AppCommand command);
    static QString unbindHelp();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // A group row's internal id is 0; a command row's is its group's position plus one.
    static constexpr quintptr groupRowId = 0;

    const ShortcutsModel &shortcuts_;
    std::vector<ShortcutGroup> groups_;
};

} // namespace corvane
