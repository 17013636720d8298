/*
 * Presents a pane's visible listing as table rows and turns clicks on rows into commands by entry
 * name. Signals from the pane either swap in a new shared listing with a model reset, or recompute
 * one state byte per row and report just the rows that differ. Painting pulls through data(),
 * which fills the text cache and the map of awaited icons as rows are drawn. Both hold row
 * numbers, so they are valid for one listing only and are emptied whenever the rows are replaced.
 */
#include "Corvane/Pane/PaneListingModel.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Styling/StylingColor.h"
#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Widgets/FileIcon.h"
#include "Corvane/Widgets/LocalIcons.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/Listing/ListingCursor.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

#include <algorithm>
#include <stdexcept>

namespace corvane {

namespace {

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// The rows whose texts are kept: many screens of rows, a small part of a large folder.
constexpr std::size_t keptTexts = 4096;

} // namespace

// The shown listing starts as an empty one, not as null, so the first rebuild() has something to
// compare with and every row count is defined from the start.
PaneListingModel::PaneListingModel(PaneModel &pane, StylingModel *styling, QObject *parent)
    : QAbstractTableModel(parent), pane_(pane), styling_(styling),
      shown_(std::make_shared<const VisibleListing>()), localIcons_(new LocalIcons(this))
{
    connect(&pane_, &PaneModel::changed, this, &PaneListingModel::paneChanged);
    connect(&pane_.sizes(), &PaneSizes::changed, this, [this](PaneSizes::Field field) {
        if (field == PaneSizes::Field::sortableSizes || field == PaneSizes::Field::directorySizes)
            sizesChanged();
    });
    connect(localIcons_, &LocalIcons::arrived, this, &PaneListingModel::iconsArrived);
    if (styling_)
        connect(styling_, &StylingModel::rulesChanged, this, [this] {
            // The kept texts hold a pointer to the matching rule and a spoken label made with it,
            // so they go before the views are told to draw again.
            dropTexts();
            if (!shown_->entries.empty())
                emit dataChanged(index(0, 0), index(rowCount() - 1, columns - 1));
        });
    rebuild();
}

const RemoteEntry &PaneListingModel::entry(int row) const
{
    // Throws for a bad row, where click(), open() and prepareContextMenu() quietly ignore one.
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("no such row in the pane's listing");
    return shown_->entries[static_cast<std::size_t>(row)];
}

int PaneListingModel::rowOf(const std::string &name) const
{
    // A linear search. The names run parallel to the entries, so a position in one is the row in
    // the other.
    const auto found = std::find(names().begin(), names().end(), name);
    return found == names().end() ? -1 : static_cast<int>(found - names().begin());
}

int PaneListingModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(shown_->entries.size());
}

int PaneListingModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

std::optional<PaneSortKey> PaneListingModel::sortKey(int column)
{
    switch (column) {
    case nameColumn:
        return PaneSortKey::name;
    case extensionColumn:
        return PaneSortKey::kind;
    case sizeColumn:
        return PaneSortKey::size;
    case dateColumn:
        return PaneSortKey::date;
    default:
        return std::nullopt;
    }
}

void PaneListingModel::paneChanged(PaneModel::Field field)
{
    using F = PaneModel::Field;
    switch (field) {
    case F::content:
        // What is at a path may have changed with the listing: looked up again as it is drawn.
        localIcons_->refresh();
        rebuild();
        break;
    case F::showsHiddenFiles:
    case F::filter:
    case F::sortKey:
    case F::sortAscending:
    case F::showsOnlyMarked:
        rebuild();
        break;
    case F::cursor:
    case F::isOnParentRow:
        // While only marked entries show, a changed mark can add or remove rows, so the names are
        // compared first. Otherwise the rows stay as they are and just their state bytes can
        // differ.
        if (pane_.display().showsOnlyMarked() && pane_.entries().visibleEntries().names != names())
            rebuild();
        else
            refreshStates();
        break;
    case F::isRemote:
        dropTexts();
        break;
    default:
        break;
    }
}

void PaneListingModel::sizesChanged()
{
    // The size order may move rows; when it does not, only the size texts change.
    if (pane_.entries().visibleEntries().names != names()) {
        rebuild();
        return;
    }
    // The spoken label contains the measured size too, so whole rows of texts are dropped, though
    // only the size column is reported as changed.
    dropTexts();
    if (!shown_->entries.empty())
        emit dataChanged(index(0, sizeColumn), index(rowCount() - 1, sizeColumn));
}

void PaneListingModel::rebuild()
{
    std::shared_ptr<const VisibleListing> visible = pane_.entries().sharedVisibleEntries();
    // The pointer test comes first and spares comparing two whole listings when the pane still
    // shares the same one.
    if (visible == shown_ || *visible == *shown_) {
        // The same rows: held from the new listing, so that the old one can go.
        shown_ = std::move(visible);
        refreshStates();
        return;
    }
    // Views must hear of the reset before the rows change, and may ask for data again only after
    // endResetModel(), when the states match the new names.
    beginResetModel();
    // The old rows go before the states of the new ones are made.
    shown_ = std::move(visible);
    // These rows belong to the old listing: an icon arriving later would otherwise be reported for
    // whatever entry now has that number.
    iconRows_.clear();
    texts_.clear();
    states_.assign(names().size(), 0);
    // assign() keeps the old capacity, so after a large folder a small one would go on holding the
    // large buffer.
    states_.shrink_to_fit();
    for (std::size_t row = 0; row < names().size(); ++row)
        states_[row] = stateOf(names()[row]);
    endResetModel();
}

unsigned char PaneListingModel::stateOf(const std::string &name) const
{
    const auto &cursor = pane_.selection().cursor();
    unsigned char state = 0;
    // The cursor may still have a name while the pane is on the parent row; no entry counts as
    // current then. A row that is both current and marked gets 1 | 2 = 3.
    if (!pane_.selection().isOnParentRow() && cursor.name && *cursor.name == name)
        state |= cursorState;
    if (!cursor.marks.empty() && cursor.marks.contains(name))
        state |= markedState;
    return state;
}

// Walks all rows once, storing each new state and joining neighbouring changes into one signal. If
// rows 2, 3 and 7 of 10 change, row 4 closes the first run and reports 2 to 3, row 8 reports 7
// alone, and the last call finds no open run.
void PaneListingModel::refreshStates()
{
    // Only rows whose state changed are reported, in contiguous runs.
    int first = -1;
    // `end` is the row after the run, so the states of the whole run are already stored when a
    // view reads them back during the signal.
    const auto report = [&](int end) {
        if (first >= 0)
            emit dataChanged(index(first, 0), index(end - 1, columns - 1));
        first = -1;
    };
    for (std::size_t row = 0; row < names().size(); ++row) {
        const unsigned char state = stateOf(names()[row]);
        const bool differs = state != states_[row];
        states_[row] = state;
        if (differs && first < 0)
            first = static_cast<int>(row);
        else if (!differs)
            report(static_cast<int>(row));
    }
    // Closes a run that reaches the last row, since no unchanged row follows to do it.
    report(static_cast<int>(names().size()));
}

void PaneListingModel::dropTexts()
{
    texts_.clear();
}

// Makes all texts of a row at once on first use, because the columns, the spoken label and the
// icon's rule are asked for separately while the same row is drawn.
const PaneListingModel::Texts &PaneListingModel::texts(int row) const
{
    if (const auto kept = texts_.find(row); kept != texts_.end())
        return kept->second;
    const RemoteEntry &item = shown_->entries[static_cast<std::size_t>(row)];
    const auto measured = measuredSize(item, pane_.sizes().directorySizes());
    Texts made;
    // Only files are matched against styling rules, and by the last part of the name: "a/b.txt" is
    // matched as "b.txt". For other kinds the rule stays null.
    if (styling_ && item.kind == RemoteEntry::Kind::file)
        made.rule = styling_->rules().firstRule(lastPathComponent(item.name));
    const std::string date = dateText_(item.modifiedAt);
    made.name = qt(item.name);
    made.extension = qt(lowercasedExtension(item.name));
    made.attributes = qt(permissionsText(item.permissions));
    made.size = qt(sizeText(item, measured));
    made.date = qt(date);
    made.spoken = qt(spokenLabel(item, made.rule ? &made.rule->label : nullptr, measured, date));
    // Past the bound the texts start again: a reference handed out earlier is not kept by any caller.
    if (texts_.size() >= keptTexts)
        texts_.clear();
    return texts_.emplace(row, std::move(made)).first->second;
}

QIcon PaneListingModel::icon(int row) const
{
    if (const StylingRule *rule = texts(row).rule) {
        // The palette is read at each call, so the tint follows the colours in force when the row
        // is drawn.
        const QPalette palette = QApplication::palette();
        return SymbolIcons::tintedIcon(qt(rule->symbolName), stylingColor(qt(rule->colorName), palette),
                                       qApp->devicePixelRatio());
    }
    return fileIcon(row);
}

// Returns at once with what is known. A local icon still being looked up gives the placeholder,
// and iconsArrived() has the row drawn again later.
QIcon PaneListingModel::fileIcon(int row) const
{
    const RemoteEntry &item = shown_->entries[static_cast<std::size_t>(row)];
    // Server and archive entries keep the icon of their name's type.
    if (isOnLocalDisk(pane_)) {
        // An entry without a full path cannot be looked up on disk and falls through to the
        // placeholder.
        if (const auto path = pane_.fullPath(item)) {
            const QString local = qt(*path);
            // Remembered also when an icon is known: it may be looked up again, after a refresh.
            iconRows_.insert(local, row);
            if (const auto found = localIcons_->icon(local))
                return *found;
        }
    }
    return FileIcon::placeholder(item, qt(lastPathComponent(item.name)));
}

void PaneListingModel::iconsArrived(const QStringList &paths)
{
    for (const QString &path : paths) {
        // A path not in the map belongs to no row drawn since the last rebuild, so nothing needs
        // repainting.
        const auto waiting = iconRows_.constFind(path);
        if (waiting == iconRows_.constEnd())
            continue;
        // The row is read before the erase, which invalidates the iterator. Once erased, the path
        // is entered again when the repainted row asks for its icon.
        const int row = *waiting;
        iconRows_.erase(waiting);
        if (row < rowCount())
            emit dataChanged(index(row, nameColumn), index(row, nameColumn),
                             {Qt::DecorationRole, fileIconRole});
    }
}

QVariant PaneListingModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const Texts &made = texts(row);
        switch (column) {
        case nameColumn:
            return made.name;
        case extensionColumn:
            return made.extension;
        case attributesColumn:
            return made.attributes;
        case sizeColumn:
            return made.size;
        case dateColumn:
            return made.date;
        }
        return {};
    }
    case Qt::DecorationRole:
        return column == nameColumn ? QVariant(icon(row)) : QVariant();
    case fileIconRole:
        return fileIcon(row);
    case Qt::TextAlignmentRole:
        return column == sizeColumn || column == dateColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (column == attributesColumn) {
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // Slightly smaller than the application's font: 10 points give 9.
            font.setPointSizeF(QApplication::font().pointSizeF() * 0.9);
            return font;
        }
        return {};
    case Qt::AccessibleTextRole:
        return texts(row).spoken;
    case Qt::AccessibleDescriptionRole:
        return states_[static_cast<std::size_t>(row)] & cursorState ? QStringLiteral("current row")
                                                                    : QString();
    case isCursorRole:
        return bool(states_[static_cast<std::size_t>(row)] & cursorState);
    case isMarkedRole:
        return bool(states_[static_cast<std::size_t>(row)] & markedState);
    default:
        return {};
    }
}

QVariant PaneListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // In the order of the Column enum, which indexes it; a new column needs its title at the same
    // place.
    static const char *const titles[] = {"Name", "Ext", "Attr", "Size", "Date Modified"};
    switch (role) {
    case Qt::DisplayRole:
        return section >= 0 && section < columns ? QString::fromUtf8(titles[section]) : QString();
    case Qt::ToolTipRole:
        // Only sortable columns get the tip, so "Attr" has none.
        return sortKey(section) ? QStringLiteral("Sort by this column. Click again to reverse.") : QString();
    case Qt::TextAlignmentRole:
        return section == sizeColumn || section == dateColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                              : int(Qt::AlignLeft | Qt::AlignVCenter);
    case sortKeyRole:
        if (const auto key = sortKey(section))
            return int(*key);
        return {};
    default:
        return {};
    }
}

void PaneListingModel::click(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= rowCount())
        return;
    // Translates Qt's modifiers into the bits PaneMarks tests, Control standing for its Command
    // bit. Both may be set; clickWithModifiers() decides which one wins.
    std::uint64_t flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= PaneMarks::commandModifier;
    if (modifiers & Qt::ShiftModifier)
        flags |= PaneMarks::shiftModifier;
    pane_.marks().clickWithModifiers(names()[static_cast<std::size_t>(row)], flags);
}

void PaneListingModel::open(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Copied: focusing may change the visible entries, and with them the rows.
    const RemoteEntry entry = shown_->entries[static_cast<std::size_t>(row)];
    pane_.selection().focusEntry(entry.name);
    pane_.navigation().open(entry);
}

void PaneListingModel::prepareContextMenu(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Copied: dropping the marks may change the visible entries, and with them the rows.
    const std::string name = names()[static_cast<std::size_t>(row)];
    if (pane_.selection().cursor().marks.contains(name))
        return;
    pane_.marks().replaceMarks({});
    pane_.selection().focusEntry(name);
}

QList<QUrl> PaneListingModel::dragUrls(int row, const QUrl &entryUrl) const
{
    if (row < 0 || row >= rowCount() ||
        !pane_.selection().cursor().marks.contains(names()[static_cast<std::size_t>(row)]))
        return {entryUrl};
    QList<QUrl> urls;
    // Walking the visible entries gives the visible order and leaves out marks on names that the
    // filter currently hides.
    for (const RemoteEntry &entry : pane_.entries().visibleEntries().entries) {
        if (!pane_.selection().cursor().marks.contains(entry.name))
            continue;
        if (const auto path = pane_.fullPath(entry))
            urls.push_back(PaneListingModel::entryUrl(entry, *path));
    }
    return urls;
}

QUrl PaneListingModel::entryUrl(const RemoteEntry &entry, const std::string &path)
{
    QString local = QString::fromStdString(path);
    // The check keeps the root as "/" instead of making it "//", while "/home/a" becomes
    // "/home/a/".
    if (entry.kind == RemoteEntry::Kind::directory && !local.endsWith('/'))
        local += '/';
    return QUrl::fromLocalFile(local);
}

} // namespace corvane
