/*
 * Shows the unfolded part of a folder tree as a flat list and turns clicks on its rows into
 * folding or navigation. The rows object keeps a depth-first vector of nodes with their depths,
 * translates the tree's signals into row removals, insertions and data changes, and counts the
 * observed nodes being listed. The delegate's layout() serves both painting and hit testing, so a
 * click meets the part drawn there. The view unfolds the root when shown, catches releases on the
 * list's viewport, and runs a repaint timer only while something is being listed and the column is
 * visible.
 */
#include "Corvane/Panes/DirectoryTreeView.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Styling/StylingColor.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/FileIcon.h"
#include "Corvane/Widgets/LocalIcons.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

QFont captionFont()
{
    return PromptParts::font(PromptParts::TextStyle::caption);
}

// The text as it stands when its advance fits the width (the font's own elision also counts bearings, and
// would shorten a name laid out at exactly its advance), else shortened.
QString elided(const QString &text, const QFont &font, Qt::TextElideMode mode, int width)
{
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

QColor failureColour(const QPalette &palette)
{
    return stylingColor(QStringLiteral("orange"), palette);
}

} // namespace

// DirectoryTreeRows

DirectoryTreeRows::DirectoryTreeRows(DirectoryTreeModel &tree, QObject *parent)
    : QAbstractListModel(parent), tree_(&tree),
      folderIcon_(FileIcon::placeholder(RemoteEntry::Kind::directory, QString())),
      localIcons_(new LocalIcons(this))
{
    // Until an icon is found, data() answers with the generic folder; when paths arrive here, the
    // rows with those paths are told to fetch their decoration again.
    connect(localIcons_, &LocalIcons::arrived, this, [this](const QStringList &paths) {
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            if (paths.contains(qt(rows_[row].node->path()))) {
                const QModelIndex changed = index(static_cast<int>(row));
                emit dataChanged(changed, changed, {Qt::DecorationRole});
            }
        }
    });
    connect(&tree, &DirectoryTreeModel::rootChanged, this, &DirectoryTreeRows::resetRows);
    // The node is observed before its rows are rebuilt because refreshBelow() observes just the
    // unfolded nodes beneath it. Folding passes through here too, where observe() ignores a node
    // it already has. The last call renews the chevron and the accessible description.
    connect(&tree, &DirectoryTreeModel::expandedChanged, this, [this](DirectoryTreeNode *node) {
        observe(node);
        refreshBelow(node);
        rowChanged(node);
    });
    // The nodes go with the model, before this signal: only the rows' pointers are left to drop.
    connect(&tree, &QObject::destroyed, this, [this] {
        beginResetModel();
        rows_.clear();
        endResetModel();
        observed_.clear();
    });
    resetRows();
}

int DirectoryTreeRows::rowCount(const QModelIndex &parent) const
{
    // A row has no children of its own: the tree's nesting is expressed by depthRole alone.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

DirectoryTreeNode *DirectoryTreeRows::node(int row) const
{
    // An invalid index has row -1, so it yields a null node here and data() answers with an empty
    // variant.
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].node : nullptr;
}

QVariant DirectoryTreeRows::data(const QModelIndex &index, int role) const
{
    const DirectoryTreeNode *shown = node(index.row());
    if (!shown || !tree_)
        return {};
    const bool expanded = tree_->isExpanded(*shown);
    switch (role) {
    case Qt::DisplayRole:
        return qt(shown->name());
    case Qt::DecorationRole:
        // The callback is optional and asked on each request, so the answer follows the pane when
        // it moves between this computer and a server.
        if (onThisComputer_ && onThisComputer_()) {
            if (const auto found = localIcons_->icon(qt(shown->path())))
                return *found;
        }
        return folderIcon_;
    case Qt::AccessibleTextRole:
    case goToLabelRole:
        return tr("Go to %1").arg(qt(shown->name()));
    case Qt::AccessibleDescriptionRole:
    case disclosureLabelRole:
        return (expanded ? tr("Collapse %1") : tr("Expand %1")).arg(qt(shown->name()));
    case depthRole:
        return rows_[static_cast<std::size_t>(index.row())].depth;
    case expandedRole:
        return expanded;
    case loadingRole:
        return shown->isLoading();
    case failureRole:
        return shown->failure() ? qt(*shown->failure()) : QString();
    case pathRole:
        return qt(shown->path());
    default:
        return {};
    }
}

void DirectoryTreeRows::setOnThisComputer(std::function<bool()> onThisComputer)
{
    onThisComputer_ = std::move(onThisComputer);
}

void DirectoryTreeRows::resetRows()
{
    localIcons_->refresh();
    beginResetModel();
    observed_.clear();
    // observe() counts without signalling, so the state before and after the recount is compared
    // here: going from two listed nodes to one emits nothing, going from one to none emits once.
    // The signal waits until the reset has ended, when listeners can read the new rows.
    const bool wasLoading = loading_ > 0;
    loading_ = 0;
    rows_ = tree_ ? visibleRows(*tree_) : std::vector<DirectoryTreeRow>{};
    // Every node that can change is unfolded, hence seen here or through expandedChanged.
    for (const DirectoryTreeRow &row : rows_)
        if (tree_->isExpanded(*row.node) || row.node == &tree_->root())
            observe(row.node);
    endResetModel();
    if (wasLoading != (loading_ > 0))
        emit anyLoadingChanged();
}

// Follows a node's own changes from its first unfolding on. The set keeps this to one round of
// connections per node: a second round after folding and unfolding again would count each loading
// change twice. Folding does not end it, so a folded node that is still being listed stays in the
// count.
void DirectoryTreeRows::observe(DirectoryTreeNode *node)
{
    if (!observed_.insert(node).second)
        return;
    // A listing already under way must be counted now, since the next change will subtract 1 for
    // its end.
    if (node->isLoading())
        ++loading_;
    connect(node, &DirectoryTreeNode::childrenChanged, this, [this, node] { refreshBelow(node); });
    connect(node, &DirectoryTreeNode::failureChanged, this, [this, node] { rowChanged(node); });
    connect(node, &DirectoryTreeNode::isLoadingChanged, this, [this, node] {
        loading_ += node->isLoading() ? 1 : -1;
        rowChanged(node);
        // True just when the total leaves or reaches zero. With two folders, the first start gives
        // 1 and emits, the second gives 2 and does not; the first end gives 1, compared with 0,
        // and stays quiet, the second gives 0 and emits. This relies on the node signalling once
        // per actual change.
        if (loading_ == (node->isLoading() ? 1 : 0))
            emit anyLoadingChanged();
    });
}

// Replaces the rows beneath a node by removing the old ones and inserting those visible now,
// leaving the node's own row and the rows above it in place. A node without a row, such as one
// inside a folded folder, needs nothing: its rows are gathered again when the folder above
// unfolds.
void DirectoryTreeRows::refreshBelow(DirectoryTreeNode *node)
{
    const std::optional<int> found = rowOf(node);
    if (!found || !tree_)
        return;
    const auto at = static_cast<std::size_t>(*found);
    const int depth = rows_[at].depth;
    // Depth-first order puts the descendants directly after the node, each deeper than it, so the
    // first row of equal or lesser depth ends them. For depths 0, 1, 2, 2, 1 and the node at row
    // 1, `end` becomes 4 and rows 2 to 3 go.
    std::size_t end = at + 1;
    while (end < rows_.size() && rows_[end].depth > depth)
        ++end;
    if (end > at + 1) {
        // Qt takes an inclusive last row and expects at least one row between the bounds, hence
        // the check above and the early return below when there is nothing to insert.
        beginRemoveRows({}, *found + 1, static_cast<int>(end) - 1);
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at + 1),
                    rows_.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
    }
    // Gathered apart from rows_, because their number must be announced before the vector changes.
    std::vector<DirectoryTreeRow> below;
    appendVisibleRows(*tree_, *node, depth, below);
    if (below.empty())
        return;
    // Folders unfolded earlier inside this one come back with it, and may still be listed.
    for (const DirectoryTreeRow &row : below)
        if (tree_->isExpanded(*row.node))
            observe(row.node);
    // Three new rows under row 1 are announced as rows 2 to 4. `at` is still right after the
    // removal, which touched only what follows it.
    beginInsertRows({}, *found + 1, *found + static_cast<int>(below.size()));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at + 1), below.begin(), below.end());
    endInsertRows();
}

void DirectoryTreeRows::rowChanged(const DirectoryTreeNode *node)
{
    if (const std::optional<int> row = rowOf(node)) {
        const QModelIndex changed = index(*row);
        // Without a list of roles every role counts as changed, which covers name, chevron, busy
        // state and failure together.
        emit dataChanged(changed, changed);
    }
}

// Rows are searched for by address each time, since insertions and removals shift their numbers
// and a remembered one would go stale.
std::optional<int> DirectoryTreeRows::rowOf(const DirectoryTreeNode *node) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [node](const DirectoryTreeRow &row) { return row.node == node; });
    if (found == rows_.end())
        return std::nullopt;
    return static_cast<int>(found - rows_.begin());
}

// DirectoryTreeDelegate

DirectoryTreeDelegate::Layout DirectoryTreeDelegate::layout(const QStyleOptionViewItem &option,
                                                            const QModelIndex &index)
{
    Layout parts;
    // A list lays its items out as wide as their size hint; a row of the tree spans the list's width.
    QRect row = option.rect;
    if (const auto *list = qobject_cast<const QAbstractItemView *>(option.widget))
        row.setRight(std::max(row.right(), list->viewport()->rect().right()));
    const int middle = row.center().y();
    // A row at depth 2 starting at 0 gets its chevron at 6 + 24 = 30, its icon at 30 + 14 + 4 = 48
    // and its name at 66.
    int x = row.left() + margin + index.data(DirectoryTreeRows::depthRole).toInt() * indentPerLevel;
    parts.disclosure = QRect(x, row.top(), disclosureWidth, row.height());
    x += disclosureWidth + spacing;
    parts.icon = QRect(x, middle - iconSide / 2, iconSide, iconSide);
    x += iconSide + spacing;

    // Deep nesting in a narrow column can leave less than nothing; 0 keeps the widths below from
    // turning negative.
    const int available = std::max(row.right() - margin - x, 0);
    const bool loading = index.data(DirectoryTreeRows::loadingRole).toBool();
    const QString failure = index.data(DirectoryTreeRows::expandedRole).toBool()
                                ? index.data(DirectoryTreeRows::failureRole).toString()
                                : QString();
    const int busy = loading ? busySide + spacing : 0;
    const int nameWidth = QFontMetrics(option.font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The failure reserves at most half of the room, and the name gives way to it. With 100
    // available, no busy indicator and a message 80 wide, 50 + 4 are reserved and a name of 70 is
    // cut to 46.
    int failureWidth = 0;
    if (!failure.isEmpty())
        failureWidth = std::min(QFontMetrics(captionFont()).horizontalAdvance(failure),
                                std::max(available - busy, 0) / 2) +
                       spacing;
    const int nameShown = std::clamp(available - busy - failureWidth, 0, nameWidth);
    parts.name = QRect(x, row.top(), nameShown, row.height());
    x += nameShown;
    if (loading) {
        parts.busy = QRect(x + spacing, middle - busySide / 2, busySide, busySide);
        x += busy;
    }
    // The failure takes all that is left up to the margin, not just its reserved share: after a
    // name of only 20 out of 100 it gets 76.
    if (!failure.isEmpty())
        parts.failure =
            QRect(x + spacing, row.top(), std::max(row.right() - margin - x - spacing, 0), row.height());
    return parts;
}

DirectoryTreeDelegate::Part DirectoryTreeDelegate::partAt(const QStyleOptionViewItem &option,
                                                          const QModelIndex &index, QPoint point)
{
    const Layout parts = layout(option, index);
    // The chevron's area reaches 2 pixels into the gaps beside it. Of the 4 pixels before the
    // icon, the other 2 belong to no part.
    if (parts.disclosure.adjusted(-spacing / 2, 0, spacing / 2, 0).contains(point))
        return Part::disclosure;
    // Uniting the parts also covers the gaps between them, and the full row height makes up for
    // the icon being lower than the row. The failure text and the space after the name stay
    // outside.
    QRect goTo = parts.icon.united(parts.name);
    if (!parts.busy.isEmpty())
        goTo = goTo.united(parts.busy);
    goTo.setTop(option.rect.top());
    goTo.setBottom(option.rect.bottom());
    return goTo.contains(point) ? Part::goTo : Part::none;
}

// Draws the whole row without calling the base class, so no selection or focus background appears.
void DirectoryTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const Layout parts = layout(item, index);
    const QPalette &palette = item.palette;
    painter->save();

    const bool expanded = index.data(DirectoryTreeRows::expandedRole).toBool();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap chevron =
        SymbolIcons::tinted(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                            QSize(10, 10), ratio, palette.color(QPalette::PlaceholderText));
    // A pixmap made for a ratio of 2 has twice the pixels, and this is the size it takes up in
    // logical ones.
    const QSize chevronSize = chevron.deviceIndependentSize().toSize();
    // QRect::center() rounds down, which the + 1 makes up for: in a width of 14 the centre is 6,
    // so a chevron of 10 starts at 6 - 5 + 1 = 2 and leaves 2 on either side.
    painter->drawPixmap(QRect(QPoint(parts.disclosure.center().x() - chevronSize.width() / 2 + 1,
                                     parts.disclosure.center().y() - chevronSize.height() / 2 + 1),
                              chevronSize),
                        chevron);

    index.data(Qt::DecorationRole).value<QIcon>().paint(painter, parts.icon);

    painter->setPen(palette.color(QPalette::Text));
    painter->setFont(item.font);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(parts.name, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      elided(name, item.font, Qt::ElideMiddle, parts.name.width()));

    // The step comes from the clock, so all indicators turn together and no state is kept; the
    // view's timer only has to ask for a repaint.
    if (!parts.busy.isEmpty())
        BusyIndicator::paintSpokes(*painter, parts.busy, palette.color(QPalette::Text),
                                   BusyIndicator::stepAt(QDateTime::currentMSecsSinceEpoch()));

    if (!parts.failure.isEmpty()) {
        const QFont caption = captionFont();
        painter->setFont(caption);
        painter->setPen(failureColour(palette));
        painter->drawText(parts.failure, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          elided(index.data(DirectoryTreeRows::failureRole).toString(), caption,
                                 Qt::ElideRight, parts.failure.width()));
    }
    painter->restore();
}

QSize DirectoryTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Grows with large fonts: a font height of 20 gives 24 instead of 22.
    return {option.rect.width(), std::max(rowHeight, QFontMetrics(option.font).height() + 4)};
}

// DirectoryTreeView

DirectoryTreeView::DirectoryTreeView(DirectoryTreeModel &tree, PaneModel &pane, QWidget *parent)
    : QWidget(parent), tree_(&tree), pane_(&pane), rows_(new DirectoryTreeRows(tree, this)),
      list_(new QListView(this))
{
    setMinimumWidth(minimumColumnWidth);
    // The lambda holds its own QPointer, so once the pane is gone it answers false.
    rows_->setOnThisComputer([pane = pane_] { return pane && isOnLocalDisk(*pane); });
    list_->setModel(rows_);
    // The list does not take ownership of its delegate; the parent given here does.
    list_->setItemDelegate(new DirectoryTreeDelegate(list_));
    // Holds because the delegate's sizeHint() ignores the index, giving rows one common height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(false);
    // The sidebar style: the window's background, no frame.
    list_->setFrameShape(QFrame::NoFrame);
    list_->setBackgroundRole(QPalette::Window);
    list_->viewport()->setBackgroundRole(QPalette::Window);
    // A scroll area's mouse events go to its viewport, so a filter on the list itself would miss
    // them.
    list_->viewport()->installEventFilter(this);
    list_->setAccessibleName(tr("Folders"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->addWidget(list_);

    connect(rows_, &DirectoryTreeRows::anyLoadingChanged, this, &DirectoryTreeView::followLoading);
}

QSize DirectoryTreeView::sizeHint() const
{
    return {idealColumnWidth, QWidget::sizeHint().height()};
}

// Only asks the tree to change; the rows follow when its expandedChanged signal comes back.
void DirectoryTreeView::pressDisclosure(int row)
{
    DirectoryTreeNode *node = rows_->node(row);
    if (!node || !tree_ || !pane_)
        return;
    if (tree_->isExpanded(*node))
        tree_->collapse(*node);
    else
        tree_->expand(*node, pane_->service());
}

void DirectoryTreeView::pressGoTo(int row)
{
    DirectoryTreeNode *node = rows_->node(row);
    if (!node || !pane_)
        return;
    pane_->navigation().navigate(node->path());
}

void DirectoryTreeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (tree_ && pane_)
        tree_->expand(tree_->root(), pane_->service());
    // Hiding stopped the timer, and anyLoadingChanged does not repeat itself for a listing that
    // went on meanwhile.
    followLoading();
}

void DirectoryTreeView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    spin_.stop();
}

void DirectoryTreeView::followLoading()
{
    if (rows_->anyLoading() && isVisible()) {
        // Starting a running timer again would put off its next tick.
        if (!spin_.isActive())
            spin_.start(BusyIndicator::stepMilliseconds, this);
    } else {
        spin_.stop();
    }
}

void DirectoryTreeView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != spin_.timerId())
        return QWidget::timerEvent(event);
    // Only the rows on screen that are being listed are drawn again.
    const QRect shown = list_->viewport()->rect();
    const QModelIndex first = list_->indexAt(shown.topLeft());
    if (!first.isValid())
        return;
    for (int row = first.row(); row < rows_->rowCount(); ++row) {
        const QModelIndex index = rows_->index(row);
        const QRect area = list_->visualRect(index);
        // Rows run downward, so the first one below the viewport ends the search.
        if (area.top() > shown.bottom())
            break;
        if (index.data(DirectoryTreeRows::loadingRole).toBool())
            list_->viewport()->update(area);
    }
}

bool DirectoryTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != list_->viewport() || event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    const auto *click = static_cast<QMouseEvent *>(event);
    if (click->button() != Qt::LeftButton)
        return false;
    const QPoint point = click->position().toPoint();
    const QModelIndex index = list_->indexAt(point);
    if (!index.isValid())
        return false;
    // The option repeats the widget, rectangle and font that painting uses. layout() measures the
    // name with that font, so a different one would move the clickable areas away from the drawn
    // parts.
    QStyleOptionViewItem option;
    option.initFrom(list_);
    option.widget = list_;
    option.rect = list_->visualRect(index);
    option.font = list_->font();
    switch (DirectoryTreeDelegate::partAt(option, index, point)) {
    case DirectoryTreeDelegate::Part::disclosure:
        // The index is not used after this call, as folding may remove or insert rows. Returning
        // true keeps the release from the list.
        pressDisclosure(index.row());
        return true;
    case DirectoryTreeDelegate::Part::goTo:
        pressGoTo(index.row());
        return true;
    case DirectoryTreeDelegate::Part::none:
        break;
    }
    return false;
}

} // namespace corvane
