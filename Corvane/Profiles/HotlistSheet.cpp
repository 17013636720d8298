/*
 * Lists server favourites, local favourites and recent folders in one dialog, narrowed by a filter
 * field that keeps the keyboard. Lists, filter text and selection are the state; rebuildList draws
 * the rows from them and showSelection marks the chosen one. Rows are known by an id text, not by
 * position, so the selection survives a rebuild. The sheet changes no favourites itself: it calls
 * the actions it was given, and the owner sends changed lists back through setFavorites and
 * setLocalFavorites.
 */
#include "Corvane/Profiles/HotlistSheet.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Widgets/PaddedRowDelegate.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/UnicodeText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvane {

namespace {

using PromptParts::TextStyle;

// Folder rows carry an id and a subtitle, headers just the header flag; the delegate tells the two
// kinds apart by that flag.
constexpr int idRole = Qt::UserRole;
constexpr int subtitleRole = Qt::UserRole + 1;
constexpr int headerRole = Qt::UserRole + 2;

constexpr int sideMargin = 8;
constexpr int verticalPadding = 4;
constexpr int lineSpacing = 1;
constexpr int headerTopPadding = 8;
constexpr int headerBottomPadding = 3;

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// Whether `text` contains the filter already folded by foldedNameKey.
bool containsFolded(const std::string &text, const std::string &foldedFilter)
{
    // Just the text is folded here; callers fold the filter once and reuse it for all rows.
    return foldedNameKey(text).find(foldedFilter) != std::string::npos;
}

// Two lines a row, the second cut at its head so that the end of a long path stays in sight; section
// headers in the secondary colour.
class HotlistRowDelegate : public PaddedRowDelegate {
public:
    explicit HotlistRowDelegate(QObject *parent = nullptr)
        : PaddedRowDelegate(QMargins(sideMargin, verticalPadding, sideMargin, verticalPadding), parent)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Both ways out must restore the painter, as it is shared with the rows drawn after this
        // one.
        painter->save();
        if (index.data(headerRole).toBool()) {
            // The title sits at the bottom of its area, close to the rows it heads, with 8 pixels
            // kept free above and 3 below.
            const QRect area =
                option.rect.adjusted(sideMargin, headerTopPadding, -sideMargin, -headerBottomPadding);
            QFont font = PromptParts::font(TextStyle::subheadline);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(PromptParts::secondaryColor(option.palette));
            painter->drawText(area, Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        paintBackground(painter, option, index);
        const QColor primary = primaryColor(option);
        // On a selected row both lines take the primary colour, which is the one chosen to go with
        // the selection.
        const QColor secondary = isSelected(option) ? primary : PromptParts::secondaryColor(option.palette);
        const QFont titleFont = PromptParts::font(TextStyle::body);
        const QFont subtitleFont = PromptParts::font(TextStyle::caption);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        const QRect area = contentRect(option);
        const int top = area.top();

        painter->setFont(titleFont);
        painter->setPen(primary);
        painter->drawText(
            QRect(area.left(), top, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
        painter->setFont(subtitleFont);
        painter->setPen(secondary);
        // The second line starts one title height plus the line gap below the first: with top 4
        // and a title 16 high, at 21.
        painter->drawText(
            QRect(area.left(), top + titleMetrics.height() + lineSpacing, area.width(),
                  subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(index.data(subtitleRole).toString(), Qt::ElideLeft, area.width()));
        painter->restore();
    }

    // Has to add up the same fonts and gaps that paint uses, or the lines would be clipped or
    // drift apart. A header is its font height plus 11, that is 8 above and 3 below.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.data(headerRole).toBool())
            return {option.rect.width(), QFontMetrics(PromptParts::font(TextStyle::subheadline)).height() +
                                             headerTopPadding + headerBottomPadding};
        return paddedSize(option, QFontMetrics(PromptParts::font(TextStyle::body)).height() + lineSpacing +
                                      QFontMetrics(PromptParts::font(TextStyle::caption)).height());
    }
};

QListWidgetItem *headerItem(const QString &title)
{
    auto *item = new QListWidgetItem(title);
    item->setData(headerRole, true);
    // Without flags a header can be neither selected nor activated. It carries no id either, so no
    // lookup by id ends on it.
    item->setFlags(Qt::NoItemFlags);
    return item;
}

QListWidgetItem *rowItem(const QString &id, const QString &title, const QString &subtitle)
{
    auto *item = new QListWidgetItem(title);
    item->setData(idRole, id);
    item->setData(subtitleRole, subtitle);
    // Screen readers get both lines, since the subtitle otherwise exists just as painted text.
    item->setData(Qt::AccessibleTextRole, title + QStringLiteral(", ") + subtitle);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// The prefix keeps one folder in two sections apart: "/tmp" is "local-/tmp" as a favourite and
// "recent-/tmp" as a recent folder. The Remove button reads the kind and the path back out of this
// text, so a changed prefix must change there and in showSelection too.
QString HotlistSheet::Item::id() const
{
    switch (kind) {
    case Kind::favorite:
        return QStringLiteral("favorite-") + qt(favorite.id.toString());
    case Kind::local:
        return QStringLiteral("local-") + qt(path);
    case Kind::recent:
        return QStringLiteral("recent-") + qt(path);
    }
    return {};
}

// The widgets are made without a parent and get one when the layouts and the stack take them in.
// Their signals are connected before the list is first filled, which is why rebuildList mutes the
// selection handler.
HotlistSheet::HotlistSheet(Lists lists, Actions actions, QWidget *parent)
    : QDialog(parent), lists_(std::move(lists)), actions_(std::move(actions)), filter_(new QLineEdit),
      pages_(new QStackedWidget), list_(new QListWidget),
      emptyText_(PromptParts::label({}, TextStyle::body, PromptParts::Tone::secondary)),
      add_(PromptParts::button(tr("Add This Folder"))), remove_(PromptParts::button(tr("Remove"))),
      close_(PromptParts::button(tr("Close")))
{
    setWindowTitle(tr("Go to"));
    setFixedSize(sheetSize);

    filter_->setPlaceholderText(tr("Type to narrow the list"));
    filter_->setAccessibleName(tr("Filter"));
    filter_->setClearButtonEnabled(false);
    // Lets eventFilter take the arrow and Return keys while the user goes on typing in the field.
    filter_->installEventFilter(this);

    // The filter keeps the keyboard focus: the list takes clicks, never the focus.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Headers and folder rows differ in height, so one size must not be assumed for all.
    list_->setUniformItemSizes(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new HotlistRowDelegate(list_));
    list_->setAccessibleName(tr("Folders"));

    emptyText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(1);
    // rebuildList switches pages by index: 0 is the list, 1 the text shown in its place.
    pages_->addWidget(list_);
    pages_->addWidget(emptyPage);

    // On macOS Qt reads this as Command and the equals key.
    add_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(add_, 0, Qt::AlignVCenter);
    buttons->addWidget(remove_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(close_, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(PromptParts::label(tr("Go to"), TextStyle::headline, PromptParts::Tone::primary,
                                         PromptParts::Wrap::no));
    column->addWidget(filter_);
    column->addWidget(pages_, 1);
    column->addLayout(buttons);

    connect(filter_, &QLineEdit::textChanged, this, &HotlistSheet::filterChanged);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // Selection changes made by the sheet itself are ignored; otherwise clearing or filling
        // the list would overwrite selection_.
        if (fillingList_)
            return;
        const QList<QListWidgetItem *> chosen = list_->selectedItems();
        if (!chosen.isEmpty())
            setSelection(chosen.front()->data(idRole).toString());
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *row) {
        // The row gives just its id; the item is looked up afresh. A header finds none, so
        // double-clicking it does nothing.
        if (const std::optional<Item> item = itemWithId(row->data(idRole).toString())) {
            open(*item);
            accept();
        }
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        if (actions_.addCurrent)
            actions_.addCurrent();
        // Closes without waiting for the add, whose outcome is not reported to the sheet.
        accept();
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        const QString prefix = QStringLiteral("local-");
        // Cuts the six characters of the prefix: "local-/tmp" gives "/tmp". The sheet stays open,
        // and the row goes when the owner sends the shortened list.
        if (selection_ && selection_->startsWith(prefix) && actions_.removeLocal)
            actions_.removeLocal(selection_->mid(prefix.size()).toStdString());
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // The rows must exist before the first one is selected, as setSelection marks it in the list
    // straight away.
    rebuildList();
    const std::vector<Item> rows = items();
    setSelection(rows.empty() ? std::nullopt : std::optional(rows.front().id()));
    filter_->setFocus();
}

// The selection is kept by id. If its favourite is gone from the new list, no row is marked, and
// Return falls back to the first row.
void HotlistSheet::setFavorites(std::vector<FavoritePath> favorites)
{
    if (favorites == lists_.favorites)
        return;
    lists_.favorites = std::move(favorites);
    rebuildList();
}

void HotlistSheet::setLocalFavorites(std::vector<std::string> folders)
{
    if (folders == lists_.localFavorites)
        return;
    lists_.localFavorites = std::move(folders);
    rebuildList();
}

std::vector<FavoritePath> HotlistSheet::filteredFavorites() const
{
    if (filterText_.isEmpty())
        return lists_.favorites;
    const std::string folded = foldedNameKey(filterText_.toStdString());
    std::vector<FavoritePath> kept;
    // A favourite stays when its label or its server path matches; the server's name in the
    // subtitle is not searched.
    for (const FavoritePath &favorite : lists_.favorites)
        if (containsFolded(favorite.label, folded) || containsFolded(favorite.remotePath, folded))
            kept.push_back(favorite);
    return kept;
}

namespace {

std::vector<std::string> pathsContaining(const std::vector<std::string> &paths, const QString &filter)
{
    if (filter.isEmpty())
        return paths;
    const std::string folded = foldedNameKey(filter.toStdString());
    std::vector<std::string> kept;
    // The whole path is searched, so a match in a parent folder's name keeps the row too.
    std::ranges::copy_if(paths, std::back_inserter(kept),
                         [&](const std::string &path) { return containsFolded(path, folded); });
    return kept;
}

} // namespace

std::vector<std::string> HotlistSheet::filteredLocalFavorites() const
{
    return pathsContaining(lists_.localFavorites, filterText_);
}

std::vector<std::string> HotlistSheet::filteredRecentLocations() const
{
    return pathsContaining(lists_.recentLocations, filterText_);
}

// Gives the selectable rows under the current filter, without headers. The order has to be that of
// rebuildList: moveSelection steps through these items, and the mark would jump about if the two
// differed.
std::vector<HotlistSheet::Item> HotlistSheet::items() const
{
    std::vector<Item> rows;
    for (FavoritePath &favorite : filteredFavorites())
        rows.push_back({Item::Kind::favorite, std::move(favorite), {}});
    for (std::string &path : filteredLocalFavorites())
        rows.push_back({Item::Kind::local, {}, std::move(path)});
    for (std::string &path : filteredRecentLocations())
        rows.push_back({Item::Kind::recent, {}, std::move(path)});
    return rows;
}

// Searches the filtered items, so a row hidden by the filter is not found even though its folder
// is still in the lists.
std::optional<HotlistSheet::Item> HotlistSheet::itemWithId(const QString &id) const
{
    for (Item &item : items())
        if (item.id() == id)
            return std::move(item);
    return std::nullopt;
}

void HotlistSheet::setSelection(std::optional<QString> id)
{
    // An unchanged id leaves the list alone. Code that has just refilled the list must therefore
    // call showSelection itself, as rebuildList does.
    if (id == selection_)
        return;
    selection_ = std::move(id);
    showSelection();
}

void HotlistSheet::moveSelection(int step)
{
    const std::vector<Item> rows = items();
    if (rows.empty())
        return;
    const auto last = static_cast<std::ptrdiff_t>(rows.size()) - 1;
    // With nothing selected no id is equal, so this ends at rows.end(), as it does for a selection
    // that has been filtered out or removed.
    const auto current =
        std::ranges::find_if(rows, [&](const Item &item) { return item.id() == selection_; });
    std::ptrdiff_t next = 0;
    // Without a current row, Down starts at the first and Up at the last. Otherwise the move stops
    // at the ends without wrapping: with five rows, one step down from index 4 gives 5, clamped
    // back to 4.
    if (current == rows.end())
        next = step > 0 ? 0 : last;
    else
        next = std::clamp<std::ptrdiff_t>(std::distance(rows.begin(), current) + step, 0, last);
    setSelection(rows[static_cast<std::size_t>(next)].id());
}

void HotlistSheet::openSelection()
{
    // A selection that is no longer in the filtered rows counts as none, and the first row is
    // opened instead. With no rows at all the sheet stays open.
    std::optional<Item> item = selection_ ? itemWithId(*selection_) : std::nullopt;
    if (!item) {
        const std::vector<Item> rows = items();
        if (rows.empty())
            return;
        item = rows.front();
    }
    open(*item);
    accept();
}

// An action that was not set is skipped. Closing the sheet is up to the callers, which accept
// after this returns.
void HotlistSheet::open(const Item &item)
{
    switch (item.kind) {
    case Item::Kind::favorite:
        if (actions_.openFavorite)
            actions_.openFavorite(item.favorite);
        break;
    case Item::Kind::local:
        if (actions_.openLocal)
            actions_.openLocal(item.path);
        break;
    case Item::Kind::recent:
        if (actions_.openRecent)
            actions_.openRecent(item.path);
        break;
    }
}

bool HotlistSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the key press here, so neither the field nor the dialog acts on it.
    // Other keys, such as letters and Left or Right, go on to the field.
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            openSelection();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HotlistSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Showing the dialog may hand the focus elsewhere, so the field takes it again at each show.
    filter_->setFocus();
}

void HotlistSheet::filterChanged()
{
    filterText_ = filter_->text();
    rebuildList();
    const std::vector<Item> rows = items();
    // Each change of the filter moves the selection to the first match, so that Return opens the
    // top row. If that row was selected already, this does nothing and the mark set by rebuildList
    // stands.
    setSelection(rows.empty() ? std::nullopt : std::optional(rows.front().id()));
}

void HotlistSheet::rebuildList()
{
    // Muted until the rows are in place, because clearing the list can change its selection and
    // would be taken for a click.
    fillingList_ = true;
    list_->clear();
    const std::vector<FavoritePath> favorites = filteredFavorites();
    const std::vector<std::string> locals = filteredLocalFavorites();
    const std::vector<std::string> recents = filteredRecentLocations();
    if (!favorites.empty()) {
        list_->addItem(headerItem(tr("Favourites")));
        for (const FavoritePath &favorite : favorites) {
            const QString server =
                actions_.profileName ? actions_.profileName(favorite.profileID) : tr("a server");
            // The id comes from a temporary Item, so that the row and the results of items() share
            // one way of forming it.
            list_->addItem(rowItem(Item{Item::Kind::favorite, favorite, {}}.id(), qt(favorite.label),
                                   server + QStringLiteral(" — ") + qt(favorite.remotePath)));
        }
    }
    const auto addFolders = [this](const QString &title, const std::vector<std::string> &paths,
                                   Item::Kind kind) {
        // An empty section gets no header either, which lets the row count below stand for
        // "nothing to show".
        if (paths.empty())
            return;
        list_->addItem(headerItem(title));
        for (const std::string &path : paths)
            list_->addItem(rowItem(Item{kind, {}, path}.id(), qt(lastPathComponent(path)), qt(path)));
    };
    addFolders(tr("Local favourites"), locals, Item::Kind::local);
    addFolders(tr("Recently visited in this pane"), recents, Item::Kind::recent);
    fillingList_ = false;

    // Zero means no section had a row. The text then tells an empty set of lists from a filter
    // that matches nothing.
    if (list_->count() == 0) {
        emptyText_->setText(filterText_.isEmpty()
                                ? tr("No favourites yet, and this pane has not been anywhere else.")
                                : tr("Nothing matches “%1”.").arg(filterText_));
        pages_->setCurrentIndex(1);
    } else {
        pages_->setCurrentIndex(0);
    }
    // Comes after the flag is cleared, as showSelection sets and clears it itself. It marks the
    // old selection again in the new rows.
    showSelection();
}

void HotlistSheet::showSelection()
{
    // Marking a row raises the same signal as a click; the flag keeps it from coming back as a new
    // selection.
    fillingList_ = true;
    QListWidgetItem *shown = nullptr;
    // Stops at the first row with the selected id, and does not run at all when nothing is
    // selected.
    for (int row = 0; selection_ && row < list_->count() && !shown; ++row)
        if (list_->item(row)->data(idRole).toString() == *selection_)
            shown = list_->item(row);
    if (shown) {
        list_->setCurrentItem(shown);
        list_->scrollToItem(shown, QAbstractItemView::EnsureVisible);
    } else {
        list_->clearSelection();
    }
    fillingList_ = false;
    // Remove shows just for a local favourite that is in the list now; one hidden by the filter
    // cannot be removed by mistake.
    remove_->setVisible(selection_ && selection_->startsWith(QStringLiteral("local-")) && shown);
}

} // namespace corvane
