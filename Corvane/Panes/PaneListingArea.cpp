/*
 * Builds the listing of one pane as a stack of four pages, three item views and a message label,
 * and keeps the shown page in step with the pane. A signal from the pane reaches paneChanged,
 * which picks the page again, notes a new cursor target or passes the folder to the list of
 * arriving transfers. Mouse presses on a viewport come in through eventFilter, go to entryPressed
 * and from there to the listing model or the pane. The views' delegates share one highlight, so a
 * change of focus or drop target needs just a repaint. Scrolling to the cursor and dropping
 * thumbnail requests wait for the event loop.
 */
#include "Corvane/Panes/PaneListingArea.h"

#include "Corvane/Pane/PaneCellDelegate.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Pane/ThumbnailCache.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Panes/DragModifier.h"
#include "Corvane/Panes/PaneInlineRename.h"
#include "Corvane/Panes/PaneListingView.h"
#include "Corvane/Panes/ParentRowModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Styling/StylingModel.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

namespace corvane {

namespace {

// Kept free at both sides of the brief columns and the thumbnail grid. The column count and the
// grid's margins are both worked out from it, so they agree as long as they use the same value.
constexpr int gridPadding = 8;
constexpr int rowHeight = 22;

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// A list view that tells its owner when its viewport changes size or it comes on screen, and whose viewport
// margins its owner sets (the padding around a brief layout's columns and a centred thumbnail grid).
class LayoutListView : public QListView {
public:
    // The callback is stored here and not called, which lets the area pass one that uses members
    // it has not constructed yet.
    explicit LayoutListView(std::function<void()> layoutChanged, QWidget *parent = nullptr)
        : QListView(parent), layoutChanged_(std::move(layoutChanged))
    {}

    // New margins resize the viewport, which comes back through resizeEvent into the owner's
    // callback and so into this method again. Equal margins end there, so the second pass settles.
    void setPadding(const QMargins &margins)
    {
        if (margins != viewportMargins())
            setViewportMargins(margins);
    }
    // The area inside the frame and the scroll bars, the padding included.
    QSize available() const
    {
        // Adding the margins back makes the result independent of the padding now set: a viewport
        // 684 wide between margins of 8 gives 700. layoutThumbnails derives the padding from this
        // width, so measuring the viewport alone would feed the padding back into itself.
        const QMargins margins = viewportMargins();
        return viewport()->size().grownBy(margins);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        layoutChanged_();
    }
    // writeCounts skips a view that is not visible, so a size that changed while the view was
    // hidden is caught up with here.
    void showEvent(QShowEvent *event) override
    {
        QListView::showEvent(event);
        layoutChanged_();
    }

private:
    std::function<void()> layoutChanged_;
};

void quietView(QAbstractItemView &view)
{
    // Qt's own selection stays off because marks and cursor belong to the pane, and the delegates
    // paint them from the shared highlight and the entries.
    view.setSelectionMode(QAbstractItemView::NoSelection);
    // With no triggers, neither a key nor a click opens an editor; one has to be opened by code,
    // as the rename in place does.
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setFocusPolicy(Qt::StrongFocus);
    view.setFrameShape(QFrame::NoFrame);
    // The padding around a layout is part of the listing, not of the window.
    view.setBackgroundRole(QPalette::Base);
    view.setAutoFillBackground(true);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain frame line is drawn in the WindowText colour, so that role is the one to change.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

} // namespace

// Later members are built from earlier ones: parentRows_ wraps listing_, and the pages are
// children of stack_. The order of declaration in the header decides this, so keep it when adding
// members.
PaneListingArea::PaneListingArea(PaneModel &pane, Models models, QWidget *parent)
    : QWidget(parent), pane_(pane), models_(std::move(models)),
      highlight_(std::make_unique<ListingHighlight>()),
      listing_(new PaneListingModel(pane, &models_.styling, this)),
      parentRows_(new ParentRowModel(*listing_, this)), loader_(new ThumbnailLoader(this)),
      stack_(new QStackedWidget(this)), full_(new QTableView(stack_)),
      brief_(new LayoutListView([this] { writeCounts(); }, stack_)),
      thumbnails_(new LayoutListView([this] { layoutThumbnails(); }, stack_)), message_(new QLabel(stack_)),
      arrivingSlot_(new QWidget(this)), footer_(new PaneStatusFooter(pane, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(stack_, 1);
    column->addWidget(arrivingSlot_);
    column->addWidget(divider(this));
    column->addWidget(footer_);
    auto *arriving = new QVBoxLayout(arrivingSlot_);
    arriving->setContentsMargins(0, 0, 0, 0);
    arriving->setSpacing(0);
    // followArrivals dereferences arriving_, so the list has to be made before the first call.
    arriving_ = models_.arrivingList(arrivingSlot_);
    arriving->addWidget(arriving_);
    followArrivals();

    // Must exist before showLayout, which calls show() on it after a change of page. The function
    // at the end of the list lets it ask whether the full layout is the page on screen.
    rename_ = new PaneInlineRename(
        pane_, models_.requests,
        {*this, *full_, *listing_, *parentRows_, [this] { return stack_->currentWidget() == full_; }}, this);
    connect(rename_, &PaneInlineRename::ended, this, &PaneListingArea::inlineRenameEnded);
    setUpFullView();
    setUpBriefView();
    setUpThumbnailView();
    setUpMessage();

    for (QWidget *page : {static_cast<QWidget *>(full_), static_cast<QWidget *>(brief_),
                          static_cast<QWidget *>(thumbnails_), static_cast<QWidget *>(message_)})
        stack_->addWidget(page);
    // The area starts on its message, so that its first layout switches pages and gives the focus to the
    // listing it shows (a tab opened on a folder already listed shows its entries at once).
    stack_->setCurrentWidget(message_);
    // Mouse and context menu events of a scroll area are delivered to its viewport, so the filter
    // goes there and not on the view.
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(full_), static_cast<QAbstractItemView *>(brief_),
          static_cast<QAbstractItemView *>(thumbnails_)})
        view->viewport()->installEventFilter(this);
    message_->installEventFilter(this);
    // Installed after this area's own filter, so it sees each press before the click is taken.
    drag_ = new DragModifier(
        *full_, *listing_, [this](const QPoint &at) { return entryRowAt(at); }, this);
    // Failures of promised files leave through the shared requests object. With an empty promise
    // folder the drag source is given no promises.
    PaneRequests &requests = models_.requests;
    if (const std::filesystem::path promises = requests.promiseFolder(); !promises.empty())
        drag_->setPromises(
            {promises, [requests = &requests](const QString &text) { emit requests->promiseFailed(text); }});

    // The view drops its editors when the rows are rebuilt; the edit goes over into a new field.
    connect(parentRows_, &QAbstractItemModel::modelAboutToBeReset, rename_, &PaneInlineRename::carry);
    // Connected after setUpFullView has given the table this model. Slots run in the order they
    // were connected, so the table has finished its own reset, editors included, by the time
    // show() opens the new field.
    connect(parentRows_, &QAbstractItemModel::modelReset, rename_, &PaneInlineRename::show);

    setFocusPolicy(Qt::StrongFocus);
    // The header only declares PaneModel forward and cannot name its nested Field, so the field
    // travels as an int and paneChanged casts it back.
    connect(&pane_, &PaneModel::changed, this, [this](PaneModel::Field field) { paneChanged(int(field)); });
    connect(&pane_.viewState(), &PaneViewState::changed, this, [this](PaneViewState::Field field) {
        if (field == PaneViewState::Field::inlineRenameName)
            rename_->show();
    });
    connect(&models_.preferences.listing(), &ListingPreferences::thumbnailSizeChanged, this,
            &PaneListingArea::layoutThumbnails);
    // The connections above report changes only, so the present state is applied once by hand. The
    // grid gets its cell size before showLayout may bring it on screen.
    layoutThumbnails();
    showLayout();
    // When showLayout switched pages it has noted the target already, and this call finds it
    // equal. When the pane shows no entry it returned early, and this call does the noting.
    noteCursorTarget();
    rename_->show();
}

// Full: the column titles are the table's own header, so they come and go with it.
void PaneListingArea::setUpFullView()
{
    quietView(*full_);
    // Set before the model, so that the sections the model brings raise the header's
    // sectionCountChanged and with it the stored widths and hidden columns are applied.
    full_->setHorizontalHeader(new PaneHeaderView(pane_, models_.preferences, full_));
    full_->setModel(parentRows_);
    // The delegate gets a plain pointer to the highlight, which the area owns; setFocused and
    // setDropTarget change it in place and repaint.
    auto *rows = new PaneRowDelegate(full_, highlight_.get());
    rows->setEditorFactory(
        [this](QWidget *parent, const QModelIndex &index) { return rename_->makeEditor(parent, index); });
    full_->setItemDelegate(rows);
    full_->verticalHeader()->hide();
    full_->verticalHeader()->setDefaultSectionSize(rowHeight);
    full_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    full_->setShowGrid(false);
    full_->setWordWrap(false);
    full_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Brief: top to bottom, then the next column.
void PaneListingArea::setUpBriefView()
{
    quietView(*brief_);
    brief_->setModel(listing_);
    brief_->setModelColumn(PaneListingModel::nameColumn);
    brief_->setItemDelegate(new PaneCellDelegate(PaneCellDelegate::Layout::brief, *highlight_, brief_));
    brief_->setViewMode(QListView::ListMode);
    brief_->setFlow(QListView::TopToBottom);
    brief_->setWrapping(true);
    brief_->setResizeMode(QListView::Adjust);
    // All cells have the grid's size, so the view need not ask the delegate for the size of each
    // item.
    brief_->setUniformItemSizes(true);
    brief_->setSpacing(0);
    brief_->setGridSize(QSize(PaneCellDelegate::briefWidth, PaneCellDelegate::briefHeight));
    brief_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Top and bottom stay at 0 because writeCounts divides the whole available height, padding
    // included, by the row height. A vertical margin here would make it count rows that do not
    // fit.
    static_cast<LayoutListView *>(brief_)->setPadding(QMargins(gridPadding, 0, gridPadding, 0));
}

// Thumbnails: a grid of fixed cells, row by row.
void PaneListingArea::setUpThumbnailView()
{
    quietView(*thumbnails_);
    auto *cells = new PaneCellDelegate(PaneCellDelegate::Layout::thumbnails, *highlight_, thumbnails_);
    // Returns null wherever there is no picture to draw: the pane is not on the local disk, the
    // row is past the end, the kind of file has no thumbnail, the entry has no full path, or the
    // loader has none yet.
    cells->setPictureSource([this](const QModelIndex &index) -> const QPixmap * {
        if (!isOnLocalDisk(pane_) || index.row() >= listing_->rowCount())
            return nullptr;
        const RemoteEntry &entry = listing_->entry(index.row());
        // Asked for before the check of the file kind. When the loader reports the thumbnailers
        // found, the connection below repaints the grid, so cells turned down until then can be
        // judged again.
        loader_->findThumbnailers();
        if (!mayHaveThumbnail(entry.kind, qt(lastPathComponent(entry.name))))
            return nullptr;
        // The row goes along with the request, so that pruneThumbnailRequests can later ask
        // whether that row is still in view.
        const auto path = pane_.fullPath(entry);
        return path ? loader_->picture(qt(*path), entry, index.row()) : nullptr;
    });
    thumbnails_->setItemDelegate(cells);
    thumbnails_->setModel(listing_);
    thumbnails_->setModelColumn(PaneListingModel::nameColumn);
    thumbnails_->setViewMode(QListView::IconMode);
    thumbnails_->setFlow(QListView::LeftToRight);
    thumbnails_->setWrapping(true);
    thumbnails_->setMovement(QListView::Static);
    thumbnails_->setResizeMode(QListView::Adjust);
    thumbnails_->setUniformItemSizes(true);
    thumbnails_->setSpacing(0);
    thumbnails_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    thumbnails_->verticalScrollBar()->setSingleStep(24);
    // One drag of the scroll bar sends many of these signals. The flag folds them into a single
    // pruning on the next turn of the event loop.
    connect(thumbnails_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (prunePending_)
            return;
        prunePending_ = true;
        QTimer::singleShot(0, this, &PaneListingArea::pruneThumbnailRequests);
    });
    connect(loader_, &ThumbnailLoader::arrived, thumbnails_->viewport(), qOverload<>(&QWidget::update));
    connect(loader_, &ThumbnailLoader::thumbnailersFound, thumbnails_->viewport(),
            qOverload<>(&QWidget::update));
    // Requests are tied to row numbers, which a reset may give to other entries, so none may
    // survive it.
    connect(listing_, &QAbstractItemModel::modelReset, this, [this] {
        loader_->dropRequests();
        loader_->forgetFailures();
    });
}

// What stands in place of the rows when none is shown: why none is.
void PaneListingArea::setUpMessage()
{
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // The text can contain the filter as the user typed it; as rich text, a filter such as <b>
    // would vanish into markup instead of being shown.
    message_->setTextFormat(Qt::PlainText);
    message_->setContentsMargins(12, 12, 12, 12);
    QPalette secondary = message_->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    message_->setPalette(secondary);
    message_->setBackgroundRole(QPalette::Base);
    message_->setAutoFillBackground(true);
}

// This body runs before the QWidget destructor deletes the child views, so an open editor still
// exists and can be detached first.
PaneListingArea::~PaneListingArea()
{
    // Going with the view is no end of the edit: the pane still names the entry when it is shown again.
    if (InlineRenameEditor *editor = rename_->editor())
        editor->detach();
}

// Affects only how entries are painted. The keyboard focus and the choice of the focused side are
// the business of focusPane.
void PaneListingArea::setFocused(bool focused)
{
    if (highlight_->focused == focused)
        return;
    highlight_->focused = focused;
    repaintEntries();
}

bool PaneListingArea::isFocused() const
{
    return highlight_->focused;
}

// A drag that moves within one entry sets the same name again and again; comparing first saves a
// repaint for each move.
void PaneListingArea::setDropTarget(std::optional<QString> name)
{
    if (highlight_->dropTarget == name)
        return;
    highlight_->dropTarget = std::move(name);
    repaintEntries();
}

const std::optional<QString> &PaneListingArea::dropTarget() const
{
    return highlight_->dropTarget;
}

std::optional<int> PaneListingArea::entryRowAt(const QPoint &globalPosition) const
{
    const QAbstractItemView *view = currentView();
    if (!view)
        return std::nullopt;
    const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(globalPosition));
    if (!index.isValid())
        return std::nullopt;
    // The table counts the ".." row, the listing does not: while ".." is shown, table row 3 is
    // entry row 2, and the row of ".." itself comes back negative and is turned away below. The
    // other two layouts show the listing model directly, so their rows need no change.
    const int row = view == full_ ? parentRows_->entryRow(index.row()) : index.row();
    if (row < 0 || row >= listing_->rowCount())
        return std::nullopt;
    return row;
}

InlineRenameEditor *PaneListingArea::inlineRenameEditor() const
{
    return rename_->editor();
}

QAbstractItemView *PaneListingArea::currentView() const
{
    // The message page is a label and no item view, so the cast gives null while the text shows.
    // Callers rely on that to tell the two states apart.
    return qobject_cast<QAbstractItemView *>(stack_->currentWidget());
}

QString PaneListingArea::shownMessage() const
{
    return stack_->currentWidget() == message_ ? message_->text() : QString();
}

QString PaneListingArea::emptyListingText(const PaneModel &pane)
{
    const std::string &filter = pane.display().filter();
    // A filter of nothing but white space counts as none. The unsigned char matters: std::isspace
    // is undefined for negative values, which the bytes of non-ASCII text can have in a plain
    // char.
    const bool hasFilter =
        std::any_of(filter.begin(), filter.end(), [](unsigned char c) { return !std::isspace(c); });
    if (hasFilter)
        return QStringLiteral("Nothing matches \u201c") + qt(filter) + QStringLiteral("\u201d");
    const auto &content = pane.entries().content();
    const std::size_t listed = content.kind == PaneContent::Kind::entries ? content.entries.size() : 0;
    const std::size_t shown = pane.entries().visibleEntries().entries.size();
    // The sizes are unsigned, so the comparison keeps the difference from wrapping round. With 7
    // entries listed and none shown the text speaks of 7 hidden items.
    const std::size_t hidden = listed > shown ? listed - shown : 0;
    return QString::number(hidden) +
           QStringLiteral(" hidden items. Show hidden files (the eye above) to see them.");
}

int PaneListingArea::briefRowsFor(int height)
{
    // With rows 20 high, a height of 405 gives 20 rows; the part of a row left over does not
    // count. A height of 15 would give 0 and is raised to 1.
    return std::max(1, height / PaneCellDelegate::briefHeight);
}

int PaneListingArea::thumbnailColumnsFor(int width, double thumbnailSize)
{
    // A cell is the clamped thumbnail size plus 32. For a width of 700 and a size of 96 that is
    // 684 / 128 = 5.3, so 5 columns; a width of 100 gives less than one and is raised to 1. The
    // clamp also keeps the divisor well above zero.
    const double cell = ListingPreferences::clampedThumbnailSize(thumbnailSize) + 32;
    const double columns = std::floor((width - 2 * gridPadding) / cell);
    return columns < 1 ? 1 : static_cast<int>(columns);
}

int PaneListingArea::thumbnailSize() const
{
    // The preference is a fraction; it is clamped and rounded in this one place so that the cells
    // drawn and the column count start from the same whole number.
    return static_cast<int>(
        std::lround(ListingPreferences::clampedThumbnailSize(models_.preferences.listing().thumbnailSize())));
}

void PaneListingArea::paneChanged(int changed)
{
    using F = PaneModel::Field;
    // The first group can change which entries show or in which layout, so the page is chosen
    // again before the cursor's target is noted.
    switch (static_cast<F>(changed)) {
    case F::content:
    case F::filter:
    case F::showsHiddenFiles:
    case F::showsOnlyMarked:
    case F::viewMode:
        showLayout();
        noteCursorTarget();
        break;
    case F::cursor:
        // The marks are part of the cursor. While only marked entries show, a change of marks can
        // empty or fill the listing, and so may call for another page.
        if (pane_.display().showsOnlyMarked())
            showLayout();
        noteCursorTarget();
        break;
    case F::isOnParentRow:
        noteCursorTarget();
        break;
    case F::location:
        noteCursorTarget();
        followArrivals();
        break;
    case F::isRemote:
    case F::beforeArchive:
        // Whether the pane is on the local disk decides if cells may have pictures, so the shown
        // page is painted anew as well.
        repaintEntries();
        followArrivals();
        break;
    case F::profile:
        followArrivals();
        break;
    default:
        break;
    }
}

void PaneListingArea::followArrivals()
{
    // Path and key are both read from the pane at the time of the call, so this has to run again
    // after each change of the location, the profile, the remote state or the archive state.
    arriving_->follow(pane_.location(), ArrivingList::destinationKeyOf(pane_));
}

void PaneListingArea::showLayout()
{
    QWidget *shown = message_;
    if (pane_.entries().visibleEntries().entries.empty()) {
        // Set before the early return below, so that a new filter text appears even when the
        // message is on screen already.
        message_->setText(emptyListingText(pane_));
    } else {
        switch (pane_.display().viewMode()) {
        case PaneViewMode::full:
            shown = full_;
            break;
        case PaneViewMode::brief:
            shown = brief_;
            break;
        case PaneViewMode::thumbnails:
            shown = thumbnails_;
            break;
        }
    }
    if (stack_->currentWidget() == shown)
        return;
    // Asked before the switch, because the page that is about to be hidden cannot keep the focus.
    const bool hadFocus = hasFocus() || (stack_->currentWidget() && stack_->currentWidget()->hasFocus());
    // No cell of the grid is on screen any more, so work on its pictures is given up.
    if (shown != thumbnails_) {
        loader_->dropRequests();
        loader_->forgetFailures();
    }
    stack_->setCurrentWidget(shown);
    // Focus given to the area reaches the listing; while the text shows, the area keeps it itself so that
    // keys still reach the pane.
    setFocusProxy(shown == message_ ? nullptr : shown);
    // The proxy set above now leads to the new page, so the keyboard stays with the listing across
    // a change of layout.
    if (hadFocus)
        setFocus();
    // The listing came on screen: it shows the cursor's entry.
    cursorTarget_.clear();
    // The remembered target was just cleared, and a target holds at least its line feed, so the
    // two differ and a scroll is scheduled even though folder and cursor are the same.
    noteCursorTarget();
    // Comes after the switch, since the rename asks which page is showing before it opens its
    // field.
    rename_->show();
}

void PaneListingArea::repaintEntries()
{
    // Only the page on screen needs this; a hidden one is painted when it is shown.
    if (QAbstractItemView *view = currentView())
        view->viewport()->update();
}

void PaneListingArea::layoutThumbnails()
{
    auto *grid = static_cast<LayoutListView *>(thumbnails_);
    auto *cells = static_cast<PaneCellDelegate *>(grid->itemDelegate());
    const int side = thumbnailSize();
    if (cells->thumbnailSize() != side) {
        cells->setThumbnailSize(side);
        grid->setGridSize(cells->cellSize());
        grid->viewport()->update();
    }
    // Covers the first call, when the delegate may start out with the wanted size already and the
    // block above is skipped, while the grid has not been given a cell size.
    if (grid->gridSize() != cells->cellSize())
        grid->setGridSize(cells->cellSize());
    // The grid is centred: what the columns leave is shared by the two sides, beyond 8 on each.
    const int width = grid->available().width();
    const int columns = thumbnailColumnsFor(width, side);
    // The list view starts a new row once a cell would reach the viewport's last pixel, so the viewport is
    // left one pixel wider than the columns.
    const int spare = std::max(0, width - 2 * gridPadding - columns * cells->cellSize().width() - 1);
    // For a width of 700 and a side of 96, five cells of 128 leave 700 - 16 - 640 - 1 = 43 spare.
    // The left margin is 8 + 21 and the right one 8 + 43 - 21 - 1, so both are 29. With nothing
    // spare they are 8 and 7.
    grid->setPadding(QMargins(gridPadding + spare / 2, gridPadding,
                              std::max(0, gridPadding + spare - spare / 2 - 1), gridPadding));
    writeCounts();
}

void PaneListingArea::writeCounts()
{
    // Only the page on screen may write, as a hidden view can still have the size of an earlier
    // layout. The comparison below keeps an unchanged count from being written again.
    if (stack_->currentWidget() == brief_ && brief_->isVisible()) {
        const std::int64_t rows = briefRowsFor(static_cast<LayoutListView *>(brief_)->available().height());
        if (pane_.viewState().briefRows() != rows)
            pane_.viewState().setBriefRows(rows);
    }
    if (stack_->currentWidget() == thumbnails_ && thumbnails_->isVisible()) {
        // Takes the same width and the same rounded size as layoutThumbnails, so the pane is told
        // the number of columns the grid was laid out for.
        const std::int64_t columns = thumbnailColumnsFor(
            static_cast<LayoutListView *>(thumbnails_)->available().width(), thumbnailSize());
        if (pane_.viewState().thumbnailColumns() != columns)
            pane_.viewState().setThumbnailColumns(columns);
    }
}

void PaneListingArea::noteCursorTarget()
{
    const auto &name = pane_.selection().cursor().name;
    const std::string shownName = pane_.selection().isOnParentRow() || !name ? std::string() : *name;
    // Folder and entry joined make one key, so that an entry of the same name in another folder
    // counts as a new target. On ".." or without a cursor the part after the line feed is empty.
    const QString target = qt(pane_.location()) + QLatin1Char('\n') + qt(shownName);
    if (target == cursorTarget_)
        return;
    cursorTarget_ = target;
    // Deferred because a change of folder arrives as several signals and the views lay out their
    // new rows later. Scheduling it more than once does no harm, since scrollToCursor reads the
    // cursor afresh.
    QTimer::singleShot(0, this, &PaneListingArea::scrollToCursor);
}

void PaneListingArea::scrollToCursor()
{
    // Everything is looked up again here: between scheduling and running, the page, the cursor or
    // the rows may have changed.
    QAbstractItemView *view = currentView();
    const auto &name = pane_.selection().cursor().name;
    if (!view || pane_.selection().isOnParentRow() || !name)
        return;
    // The cursor can name an entry that the listing does not show; there is nothing to scroll to
    // then.
    const int row = listing_->rowOf(*name);
    if (row < 0)
        return;
    const QModelIndex index = view == full_ ? parentRows_->index(parentRows_->row(row), 0)
                                            : listing_->index(row, PaneListingModel::nameColumn);
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void PaneListingArea::pruneThumbnailRequests()
{
    // Cleared first, so that the next scroll can schedule another pruning.
    prunePending_ = false;
    const QRect shown = thumbnails_->viewport()->rect();
    // The row is checked before it is used, because the listing may have become shorter since the
    // request was made.
    loader_->keepOnly([this, shown](int row) {
        return row < listing_->rowCount() &&
               thumbnails_->visualRect(listing_->index(row, PaneListingModel::nameColumn)).intersects(shown);
    });
}

void PaneListingArea::focusPane()
{
    // The side is made the focused one before the keyboard focus moves, since the key handlers act
    // on the focused pane.
    models_.sides.focus(pane_);
    setFocus(Qt::MouseFocusReason);
}

void PaneListingArea::entryPressed(QAbstractItemView *view, const QPoint &position,
                                   Qt::KeyboardModifiers modifiers, bool doubleClick)
{
    // Happens before the test for an entry, so a click on empty space focuses the pane too.
    focusPane();
    const QModelIndex index = view->indexAt(position);
    if (!index.isValid())
        return;
    const int row = view == full_ ? parentRows_->entryRow(index.row()) : index.row();
    // Only the table can give a negative row, and it stands for "..".
    if (row < 0) {
        pane_.selection().selectParentRow();
        if (doubleClick)
            pane_.navigation().goToEnclosingFolder();
        return;
    }
    if (view == full_ && !doubleClick &&
        pane_.selection().cursor().marks.contains(listing_->entry(row).name)) {
        // The click is kept back with the entry's name, not its row, because the rows may have
        // been rebuilt by the time it is carried out; the row is looked up then.
        drag_->holdClick([this, name = listing_->entry(row).name, modifiers] {
            listing_->click(listing_->rowOf(name), modifiers);
        });
        return;
    }
    // Qt sends the second press of a double click as an event of its own type, so the cursor is
    // set for that press too, and the entry is opened afterwards.
    listing_->click(row, modifiers);
    if (doubleClick)
        listing_->open(row);
}

bool PaneListingArea::eventFilter(QObject *watched, QEvent *event)
{
    // Taken even when no entry lies under the pointer, so that the request does not travel on to a
    // parent widget.
    if (event->type() == QEvent::ContextMenu && watched == full_->viewport()) {
        const QPoint position = static_cast<QContextMenuEvent *>(event)->globalPos();
        if (const std::optional<int> row = entryRowAt(position))
            emit rowMenuRequested(*row, position);
        return true;
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (!press && !doubleClick)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The label is given its event as well; there is no entry to click, so the focus is all that
    // changes.
    if (watched == message_) {
        focusPane();
        return false;
    }
    // Other buttons go on to the view and neither move the cursor nor focus the pane here.
    if (mouse->button() != Qt::LeftButton)
        return false;
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(full_), static_cast<QAbstractItemView *>(brief_),
          static_cast<QAbstractItemView *>(thumbnails_)}) {
        if (watched == view->viewport()) {
            entryPressed(view, mouse->position().toPoint(), mouse->modifiers(), doubleClick);
            return true; // the view's own press would only move its unused current index
        }
    }
    return false;
}

} // namespace corvane
