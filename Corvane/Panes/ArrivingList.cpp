/*
 * Shows the queue rows still arriving in one folder as a small list with a custom-painted line per
 * row. The queue model's signals end in schedule(), which folds them into one zero-delay timer
 * shot that either reads the queue again through look() or refreshes the rows already held through
 * showNow(). Both end in show(), which fills the list model and then sizes or hides the widget
 * from what the model holds. follow() sets the folder and key that reads are made for.
 */
#include "Corvane/Panes/ArrivingList.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Queue/QueueReaders.h"
#include "Corvane/Queue/QueueRowText.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/PathText.h"
#include "TransferCore/SideKey.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using PromptParts::TextStyle;

constexpr int sideMargin = 10;
constexpr int verticalMargin = 6;
constexpr int rowSpacing = 4;
constexpr int partSpacing = 8;

// Height of one line with the gap below it. Both sizeHint() and show() use it, so the list's fixed
// height is a whole number of lines; if they differed, the last line would be cut or a gap left.
int lineHeight()
{
    return QFontMetrics(PromptParts::font(TextStyle::caption)).height() + rowSpacing;
}

} // namespace

// The rows shown, as copies taken at the last look.
class ArrivingRowsModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const std::vector<QueueRow> &rows() const { return rows_; }

    // Emits the mildest signal that is still true: nothing for equal rows, dataChanged for the
    // same ids in the same order, and a reset once a row was added, removed or moved.
    void assign(std::vector<QueueRow> rows)
    {
        if (rows == rows_)
            return;
        const bool sameRows = rows.size() == rows_.size() &&
                              std::equal(rows.begin(), rows.end(), rows_.begin(),
                                         [](const QueueRow &a, const QueueRow &b) { return a.id == b.id; });
        if (sameRows) {
            rows_ = std::move(rows);
            // There is a last row to index here, since two empty lists are equal and have returned
            // above.
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
            return;
        }
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

    bool shows(const Uuid &id) const
    {
        return std::ranges::any_of(rows_, [&](const QueueRow &row) { return row.id == id; });
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const QueueRow &row = rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return QueueRowText::fileName(row);
        case Qt::ToolTipRole:
            return ArrivingList::toolTip(row);
        case Qt::AccessibleTextRole:
            return QueueRowText::fileName(row) + QStringLiteral(", ") + ArrivingList::progressText(row) +
                   QStringLiteral(", ") + row.stateText();
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    std::vector<QueueRow> rows_;
};

namespace {

// One line: the arrow, the name (cut in the middle), then at the trailing end the bytes and the state.
class ArrivingRowDelegate final : public QStyledItemDelegate {
public:
    // The delegate looks rows up by row number in `rows`, so the view must show this very model; a
    // proxy that sorts or filters would make it paint the wrong row.
    ArrivingRowDelegate(const ArrivingRowsModel &rows, QObject *parent)
        : QStyledItemDelegate(parent), rows_(rows)
    {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), lineHeight()};
    }

    // Lays the line out from the trailing end inwards: the state and the progress take their full
    // widths, and the name gets what is left between the arrow and the progress.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.row() >= static_cast<int>(rows_.rows().size()))
            return;
        const QueueRow &row = rows_.rows()[static_cast<std::size_t>(index.row())];
        const QFont font = PromptParts::font(TextStyle::caption);
        const QFontMetrics metrics(font);
        const QColor secondary = PromptParts::secondaryColor(option.palette);
        const QRect line = option.rect.adjusted(sideMargin, 0, -sideMargin, -rowSpacing);
        painter->save();
        painter->setFont(font);

        const int side = metrics.height();
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(
            QPoint(line.left(), line.center().y() - side / 2 + 1),
            SymbolIcons::tinted(QStringLiteral("arrow.down.circle"), QSize(side, side), ratio, secondary));

        const QString state = row.stateText();
        const int stateWidth = metrics.horizontalAdvance(state);
        // QRect::right() is left + width - 1, hence the + 1: on a line from 10 with width 280 it
        // is 289, and a state 50 wide covers 240 to 289.
        QRect stateRect(line.right() + 1 - stateWidth, line.top(), stateWidth, line.height());
        painter->setPen(row.isAwaitingConfirmation() ? option.palette.color(QPalette::Highlight) : secondary);
        painter->drawText(stateRect, Qt::AlignRight | Qt::AlignVCenter, state);

        const QString progress = ArrivingList::progressText(row);
        const int progressWidth = metrics.horizontalAdvance(progress);
        const QRect progressRect(stateRect.left() - partSpacing - progressWidth, line.top(), progressWidth,
                                 line.height());
        painter->setPen(secondary);
        painter->drawText(progressRect, Qt::AlignRight | Qt::AlignVCenter, progress);

        const int nameLeft = line.left() + side + partSpacing;
        // Wide texts at the trailing end can leave less than nothing: with the progress starting
        // at 30 and nameLeft at 34, 30 - 8 - 34 is -12, and the name gets width 0.
        const int nameWidth = std::max(0, progressRect.left() - partSpacing - nameLeft);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(nameLeft, line.top(), nameWidth, line.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(QueueRowText::fileName(row), Qt::ElideMiddle, nameWidth));
        painter->restore();
    }

private:
    const ArrivingRowsModel &rows_;
};

} // namespace

std::function<ArrivingList *(QWidget *parent)> ArrivingList::maker(QueueModel &queue)
{
    return [&queue](QWidget *parent) { return new ArrivingList(queue, parent); };
}

ArrivingList::ArrivingList(QueueModel &queue, QWidget *parent)
    : QWidget(parent), queue_(queue), rows_(new ArrivingRowsModel(this)), list_(new QListView(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(PromptParts::divider());
    auto *stack = new QVBoxLayout;
    // Each line already has rowSpacing below its text, so the bottom margin is 6 - 4 = 2; with the
    // last line's 4 that makes 6, the same as above the first.
    stack->setContentsMargins(0, verticalMargin, 0, verticalMargin - rowSpacing);
    stack->addWidget(list_);
    column->addLayout(stack);

    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // Lets the view measure one line for the whole list, which holds because sizeHint() does not
    // depend on the row.
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setModel(rows_);
    list_->setItemDelegate(new ArrivingRowDelegate(*rows_, list_));
    list_->setAccessibleName(tr("Arriving"));

    connect(&queue_, &QAbstractItemModel::modelReset, this, &ArrivingList::scheduleLook);
    connect(&queue_, &QAbstractItemModel::rowsInserted, this, &ArrivingList::scheduleLook);
    connect(&queue_, &QAbstractItemModel::rowsRemoved, this, &ArrivingList::scheduleLook);
    connect(&queue_, &QAbstractItemModel::dataChanged, this, &ArrivingList::sourceChanged);
    setVisible(false);
}

std::optional<std::string> ArrivingList::destinationKeyOf(const PaneModel &pane)
{
    if (!pane.isRemote())
        return std::string(localSideKey);
    if (pane.profile())
        return pane.profile()->id().toString();
    return std::nullopt;
}

// The same folder and key again cost no read. Otherwise look() is called directly, and the earlier
// rows stay until a result is shown. If a read is running, the new folder is read after it.
void ArrivingList::follow(std::string folder, std::optional<std::string> destinationKey)
{
    if (folder == folder_ && destinationKey == destinationKey_)
        return;
    folder_ = std::move(folder);
    destinationKey_ = std::move(destinationKey);
    look();
}

const std::vector<QueueRow> &ArrivingList::rows() const
{
    return rows_->rows();
}

QString ArrivingList::progressText(const QueueRow &row)
{
    return QueueRowText::progress(row);
}

QString ArrivingList::toolTip(const QueueRow &row)
{
    return row.isAwaitingConfirmation() ? QueueRowText::awaitingConfirmation() : row.stateText();
}

// A row not shown asks for a look when its state may have changed (an empty `roles` means anything
// may have), it is not terminal and its target lies in folder_. One that queue_ cannot return asks
// for a look too, as nothing rules it out. The destination key is not compared here; look() passes
// it to the read.
void ArrivingList::sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles)
{
    // A row shown is brought up to date on the spot; only a row that may start to arrive (a retried one)
    // makes the list read the queue again.
    bool shownChanged = false;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const std::optional<Uuid> id = queue_.idAt(row);
        if (!id)
            continue;
        if (rows_->shows(*id))
            shownChanged = true;
        else if (roles.isEmpty() || roles.contains(QueueModel::stateRole))
            if (const QueueRow *now = queue_.row(*id); !now || !isTerminal(now->state))
                if (!now || PathText::folderOf(now->targetPath) == folder_)
                    schedule(Pending::look);
    }
    if (shownChanged)
        schedule(Pending::update);
}

void ArrivingList::scheduleLook()
{
    schedule(Pending::look);
}

// Keeps the stronger request, relying on the order none < update < look in Pending: update, look,
// update in one turn leave look. The first of them starts the timer, and the others find it due.
void ArrivingList::schedule(Pending pending)
{
    const bool due = pending_ != Pending::none;
    pending_ = std::max(pending_, pending);
    if (due)
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a change signalled while it runs gets a timer shot of
        // its own.
        const Pending pending = std::exchange(pending_, Pending::none);
        if (pending == Pending::look)
            look();
        else
            showNow();
    });
}

void ArrivingList::look()
{
    // One read at a time: rows added in many turns (a long refresh) make one more read, not one a turn.
    if (lookRunning_) {
        lookAgain_ = true;
        return;
    }
    lookRunning_ = true;
    // The folder and key are captured as they are now, because follow() may change the members
    // before the rows come back.
    readArrivingRows(queue_, folder_, destinationKey_, this,
                     [this, folder = folder_, key = destinationKey_](std::vector<QueueRow> rows) {
                         // Must be cleared before the look() below, which would otherwise just set
                         // lookAgain_ and start no read.
                         lookRunning_ = false;
                         if (folder == folder_ && key == destinationKey_)
                             show(std::move(rows));
                         if (std::exchange(lookAgain_, false))
                             look();
                     });
}

// Can drop rows but never adds one; that takes a look(). It works on a copy because assign()
// compares the new rows with those the model still holds.
void ArrivingList::showNow()
{
    std::vector<QueueRow> rows = rows_->rows();
    std::erase_if(rows, [&](QueueRow &row) { return !queue_.bringUpToDate(row) || isTerminal(row.state); });
    show(std::move(rows));
}

// The model is filled first, since height, scroll bar and visibility are read back from it. With
// lines of 20 pixels, 3 rows give a height of 60 and no scroll bar, and 7 rows give 5 * 20 = 100
// and a scroll bar as needed.
void ArrivingList::show(std::vector<QueueRow> rows)
{
    rows_->assign(std::move(rows));
    const int shown = static_cast<int>(std::min<std::size_t>(rows_->rows().size(), maximumVisibleRows));
    list_->setFixedHeight(shown * lineHeight());
    list_->setVerticalScrollBarPolicy(rows_->rows().size() > maximumVisibleRows ? Qt::ScrollBarAsNeeded
                                                                                : Qt::ScrollBarAlwaysOff);
    setVisible(!rows_->rows().empty());
}

} // namespace corvane
