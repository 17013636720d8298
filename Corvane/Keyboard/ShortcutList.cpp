/*
 * Groups the command catalogue for display, and offers it as a two-level tree model with groups on
 * top and their commands below. shortcutGroups does the filtering and sorting, and the model keeps
 * its result in groups_ until setFilter replaces it. Key texts are not stored: data() reads them
 * from the ShortcutsModel each time, so a changed binding only needs dataChanged. A command row's
 * internal id is its group's position plus one, and the lookups in both directions rest on that.
 */
#include "Corvane/Keyboard/ShortcutList.h"

#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/UnicodeText.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace corvane {

namespace {

QString qt(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::vector<ShortcutGroup> shortcutGroups(std::string_view filter)
{
    // Filter and candidate texts go through the same folding, so they are compared in one form.
    const std::string folded = foldedNameKey(filter);
    const auto keeps = [&](std::string_view text) {
        return foldedNameKey(text).find(folded) != std::string::npos;
    };
    // std::string_view orders by its bytes, which for UTF-8 is the order of the characters.
    std::map<std::string_view, std::vector<AppCommand>> byGroup;
    for (const AppCommand command : allCases<AppCommand>()) {
        // A match on the group's name keeps all commands of that group, whatever their titles. A
        // group without a match gets no map entry, so no empty group is returned.
        if (filter.empty() || keeps(title(command)) || keeps(group(command)))
            byGroup[group(command)].push_back(command);
    }
    std::vector<ShortcutGroup> groups;
    for (auto &[name, commands] : byGroup) {
        // Commands with equal titles stay in catalogue order.
        std::ranges::stable_sort(commands, {}, [](AppCommand command) { return title(command); });
        groups.push_back({name, std::move(commands)});
    }
    return groups;
}

ShortcutListModel::ShortcutListModel(const ShortcutsModel &shortcuts, QObject *parent)
    : QAbstractItemModel(parent), shortcuts_(shortcuts), groups_(shortcutGroups({}))
{
    // Bindings never affect which rows exist, so no reset is needed. The signal goes out once per
    // group because a dataChanged range must lie under a single parent.
    connect(&shortcuts_, &ShortcutsModel::bindingsChanged, this, [this] {
        for (int group = 0; group < static_cast<int>(groups_.size()); ++group) {
            const QModelIndex parent = index(group, 0);
            const int last = rowCount(parent) - 1;
            if (last >= 0)
                emit dataChanged(index(0, keyColumn, parent), index(last, unbindColumn, parent));
        }
    });
}

void ShortcutListModel::setFilter(const QString &filter)
{
    std::vector<ShortcutGroup> groups = shortcutGroups(filter.toStdString());
    // Typing that leaves the same rows skips the reset, which would cost attached views their
    // selection and expanded groups.
    if (groups == groups_)
        return;
    beginResetModel();
    groups_ = std::move(groups);
    endResetModel();
}

std::optional<AppCommand> ShortcutListModel::command(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == groupRowId)
        return std::nullopt;
    // The id is one more than the group's position: id 3 with row 0 is the first command of
    // groups_[2].
    return groups_[index.internalId() - 1].commands[static_cast<std::size_t>(index.row())];
}

QModelIndex ShortcutListModel::indexOf(AppCommand command, int column) const
{
    // Searches only the rows the filter has kept, so a command filtered out gives an invalid
    // index.
    for (std::size_t group = 0; group < groups_.size(); ++group) {
        const auto &commands = groups_[group].commands;
        if (const auto found = std::ranges::find(commands, command); found != commands.end())
            return createIndex(static_cast<int>(found - commands.begin()), column, quintptr(group + 1));
    }
    return {};
}

bool ShortcutListModel::isGroupRow(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() == groupRowId;
}

QString ShortcutListModel::keyText(AppCommand command, const std::optional<KeyBinding> &binding)
{
    // The chosen key comes first, then the keys the listing serves by itself. "Not bound" appears
    // only when there are neither.
    QStringList keys;
    if (binding)
        keys.push_back(qt(binding->displayText()));
    for (const KeyBinding &key : BindingSet::listingKeys(command))
        keys.push_back(qt(key.displayText()));
    return keys.isEmpty() ? tr("not bound") : keys.join(QStringLiteral(", "));
}

QString ShortcutListModel::keyAccessibleName(AppCommand command, const std::optional<KeyBinding> &binding)
{
    // Listing keys count here too, so a command without a binding that still has one is not
    // announced as unbound.
    if (!binding && BindingSet::listingKeys(command).empty())
        return tr("%1, not bound. Click to set.").arg(qt(title(command)));
    return tr("%1, %2. Click to change.").arg(qt(title(command)), keyText(command, binding));
}

QString ShortcutListModel::keyHelp(AppCommand command)
{
    QStringList keys;
    for (const KeyBinding &key : BindingSet::listingKeys(command))
        keys.push_back(qt(key.displayText()));
    if (keys.isEmpty())
        return {};
    return tr("%1 also works in the listing, whatever key you choose here.")
        .arg(keys.join(QStringLiteral(", ")));
}

QString ShortcutListModel::unbindAccessibleName(AppCommand command)
{
    return tr("Unbind %1").arg(qt(title(command)));
}

QString ShortcutListModel::unbindHelp()
{
    return tr("Leave this command without a shortcut");
}

QModelIndex ShortcutListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columns)
        return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(groups_.size()))
            return {};
        return createIndex(row, column, groupRowId);
    }
    // Only column 0 of a group row has children, so the tree ends at the commands.
    if (parent.internalId() != groupRowId || parent.column() != 0 || row >= rowCount(parent))
        return {};
    // The children of the group in row 2 carry id 3, from which parent() gets back to row 2.
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex ShortcutListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == groupRowId)
        return {};
    // The parent is given in column 0, the one column for which rowCount() reports children.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, groupRowId);
}

int ShortcutListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(groups_.size());
    if (parent.internalId() != groupRowId || parent.column() != 0)
        return 0;
    return static_cast<int>(groups_[static_cast<std::size_t>(parent.row())].commands.size());
}

int ShortcutListModel::columnCount(const QModelIndex &) const
{
    return columns;
}

QVariant ShortcutListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == groupRowId) {
        if (index.column() == titleColumn && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            return qt(groups_[static_cast<std::size_t>(index.row())].name);
        return {};
    }
    // Group rows have returned above, so command() has a value to dereference here.
    const AppCommand shown = *command(index);
    // Answered before the column is looked at, so a view can identify the command from whichever
    // cell was clicked.
    if (role == commandRole)
        return static_cast<int>(position(shown));
    switch (index.column()) {
    case titleColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return qt(title(shown));
        break;
    case keyColumn: {
        const std::optional<KeyBinding> &binding = shortcuts_.bindings().binding(shown);
        if (role == Qt::DisplayRole)
            return keyText(shown, binding);
        if (role == Qt::AccessibleTextRole)
            return keyAccessibleName(shown, binding);
        if (role == Qt::ToolTipRole)
            return keyHelp(shown);
        break;
    }
    case unbindColumn:
        if (role == Qt::ToolTipRole)
            return unbindHelp();
        if (role == Qt::AccessibleTextRole)
            return unbindAccessibleName(shown);
        if (role == Qt::DecorationRole)
            return SymbolIcons::icon(QStringLiteral("xmark.circle"));
        break;
    default:
        break;
    }
    return {};
}

Qt::ItemFlags ShortcutListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows are enabled but not selectable or editable, group rows included.
    return Qt::ItemIsEnabled;
}

} // namespace corvane
