/*
 * Shows one pane as a header over a body, and in the body one page at a time: the listing with an
 * optional folder tree, a failure, a busy indicator or an empty-folder text. The models signal
 * which field changed, and the handlers refresh only the parts that depend on it. A filter on the
 * whole application picks out the clicks, keys and drags meant for the body before its widgets get
 * them. The pane's focused flag, shown by the accent bar, is separate from the keyboard focus,
 * which goes to the body and on to the listing through a focus proxy.
 */
#include "Corvane/Panes/PaneView.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/PaneBanners.h"
#include "Corvane/Panes/PaneHeader.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "Corvane/Panes/PaneViewDrops.h"
#include "Corvane/Widgets/BusyIndicator.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {
namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("PaneView", text);
}

// The one place that picks the listing a pane shows.
using ListingArea = PaneListingArea;

// The cast is unchecked. It holds because callers pass `listing_`, which the constructor creates
// as this type.
ListingArea *listingArea(QWidget *listing)
{
    return static_cast<ListingArea *>(listing);
}

// A page that centres `content` from top to bottom between two flexible spaces.
QWidget *centredPage(QWidget *content, const QMargins &inset = {})
{
    // The page starts without a parent and belongs to the stack once it is added there; the layout
    // in turn makes `content` a child of the page.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(inset);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(content);
    column->addStretch(1);
    return page;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The focus mark along the top edge of the pane, drawn over whatever lies there.
class AccentBar : public QWidget {
public:
    // The bar lies over the header's top edge, so mouse events have to pass through it to what is
    // below.
    explicit AccentBar(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    void setLit(bool lit)
    {
        lit_ = lit;
        update();
    }
    bool isLit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Naming the Active group keeps the bar's colour the same while the window is inactive.
        if (lit_)
            QPainter(this).fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }

private:
    bool lit_ = false;
};

constexpr int accentHeight = 2;
constexpr int minimumPaneWidth = 320;
constexpr int minimumTreeWidth = 140;
constexpr int idealTreeWidth = 190;
constexpr int maximumTreeWidth = 360;

} // namespace

// The parts are created in the initialiser list because the constructor's body hands them to one
// another: the drop handler needs both the body and the listing. Those made without a parent get
// one when a layout, splitter or stack takes them in.
PaneView::PaneView(PaneModel &pane, bool isFocused, const PaneViewModels &models, FolderTreeView folderTree,
                   QWidget *parent)
    : QWidget(parent), pane_(pane), models_(models), rowMenuModels_{models.commands, models.requests},
      makeFolderTree_(std::move(folderTree)), isFocused_(isFocused),
      keyHandlers_(paneKeyHandlers({models.sides, models.preferences, models.shortcuts, models.commands})),
      sheets_(new PaneViewSheets(pane, models.sides, models.requests, models.commands, *this,
                                 [this] { setListingFocused(true); })),
      body_(new QWidget), banner_(new UnreadableNamesBanner), content_(new QStackedWidget),
      listingArea_(new QSplitter(Qt::Horizontal)),
      listing_(new ListingArea(
          pane, {models.sides, models.requests, models.preferences, models.styling, models.arrivingList},
          nullptr)),
      failureView_(new ListingFailureView), accentBar_(new AccentBar(this))
{
    setMinimumWidth(minimumPaneWidth);
    drops_ = new PaneViewDrops(pane_, models_.requests, *this, *body_, *listingArea(listing_));
    header_ = makeHeader();
    addContentPages();

    // The body must be able to hold the keyboard itself, since on the pages without a listing
    // there is no proxy to pass it to.
    body_->setFocusPolicy(Qt::StrongFocus);
    body_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Qt offers drags only to widgets that accept drops; the event filter then hands those
    // arriving at the body to `drops_`.
    body_->setAcceptDrops(true);
    auto *bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(banner_);
    bodyColumn->addWidget(content_, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(divider());
    column->addWidget(body_, 1);

    static_cast<AccentBar *>(accentBar_)->setLit(isFocused_);
    // The layout has just made the header and body children of this view, which stacks them above
    // the older bar, so it is raised again.
    accentBar_->raise();
    // A view made for a tab of the focused pane draws its cursor from the start, as the one it replaces did.
    listingArea(listing_)->setFocused(isFocused_);

    // Signals are connected first, then the current state is drawn by the same methods that serve
    // later changes, so the view starts right without waiting for a change.
    followModels();
    showFolderTree();
    showContent();
    showBanner();
}

PaneHeader *PaneView::makeHeader()
{
    PaneHeader::Actions headerActions;
    headerActions.newFolder = [this] { sheets_->setSheet(Sheet{Sheet::Kind::newFolder, {}}); };
    headerActions.reportFailure = [this](std::optional<QString> message) {
        sheets_->setOperationFailure(std::move(message));
    };
    headerActions.focusListing = [this] { setListingFocused(true); };
    // The actions and the header's callbacks keep this reference, so the requests object must
    // outlive the header.
    PaneRequests &requests = models_.requests;
    headerActions.rememberFolder = [&requests](PaneModel &pane) { return requests.rememberFolder(pane); };
    headerActions.isRemembered = [&requests](const PaneModel &pane) {
        return requests.isRememberedFolder(pane);
    };
    headerActions.disconnect = [&requests](const ConnectionProfile &profile) {
        emit requests.disconnectRequested(profile);
    };
    auto *header = new PaneHeader(pane_, models_.volumesMenu(pane_), std::move(headerActions));
    connect(&requests, &PaneRequests::favoritesChanged, header, &PaneHeader::rememberedFoldersChanged);
    return header;
}

// The body's pages, in the order of Page.
void PaneView::addContentPages()
{
    // Dragging the splitter's handle stops at a side's minimum width instead of folding that side
    // away.
    listingArea_->setChildrenCollapsible(false);
    listingArea_->addWidget(listing_);
    content_->addWidget(listingArea_);
    // One style value serves all four sides: a left margin of 11 gives 11 on each.
    auto *failurePage =
        centredPage(failureView_, style()->pixelMetric(QStyle::PM_LayoutLeftMargin) * QMargins(1, 1, 1, 1));
    content_->addWidget(failurePage);
    auto *busyRow = new QWidget;
    auto *busyLayout = new QHBoxLayout(busyRow);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->addWidget(new BusyIndicator, 0, Qt::AlignHCenter);
    content_->addWidget(centredPage(busyRow));
    auto *empty = new QLabel(translated("This folder is empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setForegroundRole(QPalette::PlaceholderText); // the secondary style, as the failure's message
    content_->addWidget(centredPage(empty));
}

void PaneView::followModels()
{
    connect(failureView_, &ListingFailureView::tryAgain, this, [this] { pane_.navigation().reload(false); });
    // A rename in place reports its outcome as the other operations of the pane do.
    connect(listingArea(listing_), &PaneListingArea::inlineRenameEnded, this,
            [this](std::optional<QString> failure) { sheets_->setOperationFailure(std::move(failure)); });
    connect(listingArea(listing_), &PaneListingArea::rowMenuRequested, this,
            [this](int row, const QPoint &position) {
                showRowMenu(listingArea(listing_)->listingModel().entry(row), position);
            });
    connect(&pane_, &PaneModel::changed, this, &PaneView::paneChanged);
    // The signal goes out before the sheets serve the request, so a directly connected listener
    // acts first.
    connect(&pane_, &PaneModel::requested, this, [this](PaneModel::Request request) {
        emit requestRaised(request);
        sheets_->serveRequest(request);
    });
    connect(&pane_.viewState(), &PaneViewState::changed, this, &PaneView::viewStateChanged);
    connect(&pane_.flat(), &PaneFlatView::changed, this, [this](PaneFlatView::Field field) {
        if (field == PaneFlatView::Field::title)
            showBanner();
    });
    // Leaving or hiding the command line gives the keyboard back to the focused pane.
    connect(&models_.requests, &PaneRequests::keyboardReturned, this, &PaneView::takeFocusIfFocused);
    // Filtering at the application reaches events of every child of the body, including widgets
    // added later, but also those of unrelated widgets, so `eventFilter` must check where each
    // event belongs.
    qApp->installEventFilter(this);
}

PaneView::~PaneView()
{
    // The view's own dialogs go with it, before the widgets they open on.
    delete sheets_;
}

// A repeated value returns early, so it cannot pull the keyboard away from a widget the user is
// in. Losing the focused state changes only the marks; the keyboard focus is left where it is.
void PaneView::setFocused(bool focused)
{
    if (focused == isFocused_)
        return;
    isFocused_ = focused;
    static_cast<AccentBar *>(accentBar_)->setLit(focused);
    listingArea(listing_)->setFocused(focused);
    takeFocusIfFocused();
}

// The folder tree and the failure page count as the listing here, being inside the body; the
// header does not.
bool PaneView::listingFocused() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == body_ || body_->isAncestorOf(focus));
}

// Clearing acts only when the focus is inside this body, so it never takes the keyboard from the
// other pane.
void PaneView::setListingFocused(bool focused)
{
    if (focused)
        body_->setFocus(Qt::OtherFocusReason);
    else if (listingFocused())
        QApplication::focusWidget()->clearFocus();
}

void PaneView::setKeyHandlers(std::vector<PaneKeyHandler> handlers)
{
    keyHandlers_ = std::move(handlers);
}

PaneView::Page PaneView::page() const
{
    return static_cast<Page>(content_->currentIndex());
}

// A request made before the view is first shown is dropped here and made up for by `showEvent`.
void PaneView::takeFocusIfFocused()
{
    if (isFocused_ && hasShown_)
        setListingFocused(true);
}

// The application filter also sees objects that are not widgets; the cast gives null for them and
// the answer is false.
bool PaneView::isInBody(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && (widget == body_ || body_->isAncestorOf(widget));
}

// Returning true keeps an event from its target. That happens for a key a handler took and for
// whatever the drop handler claims, while mouse presses are only observed.
bool PaneView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The pane gets the focus before the click reaches its widget, so the widget already acts
        // in the focused pane.
        if (isInBody(watched))
            models_.sides.focus(pane_);
        break;
    case QEvent::KeyPress:
        // A key that its widget leaves travels up to the parents; the handlers see it once, at its target.
        if (watched == QApplication::focusWidget() && isInBody(watched)) {
            const auto &keyEvent = static_cast<const QKeyEvent &>(*event);
            const auto press = KeyNames::keyPress(keyEvent);
            // A key without a recognised press, or one that no handler takes, goes on to the
            // focused widget.
            if (press && runPaneKeyHandlers(keyHandlers_, {*press, keyEvent.text(), keyEvent.isAutoRepeat()}))
                return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (watched == body_)
            return drops_->handleDragEvent(event);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the bar, so each resize places it by hand: a pane 500 wide gives a strip
    // of 500 by 2.
    accentBar_->setGeometry(0, 0, width(), accentHeight);
    accentBar_->raise();
}

void PaneView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing takes the keyboard; hiding the view and showing it again leaves the
    // focus alone.
    if (hasShown_)
        return;
    hasShown_ = true;
    takeFocusIfFocused();
}

void PaneView::paneChanged(PaneModel::Field field)
{
    switch (field) {
    case PaneModel::Field::content:
        showContent();
        break;
    case PaneModel::Field::unreadableNames:
        showBanner();
        break;
    case PaneModel::Field::tree:
        showFolderTree();
        break;
    default:
        break;
    }
}

void PaneView::viewStateChanged(PaneViewState::Field field)
{
    if (field == PaneViewState::Field::maskRequest) {
        emit requestRaised(PaneModel::Request::mask);
        sheets_->serveRequest(PaneModel::Request::mask);
    } else if (field == PaneViewState::Field::archiveFailure) {
        if (const auto &failure = pane_.viewState().archiveFailure()) {
            // The text is copied before the stored failure is cleared, since `failure` may refer
            // to that stored value. Should clearing signal the same field again, the test above
            // finds nothing and the handling ends.
            sheets_->setOperationFailure(QString::fromStdString(*failure));
            pane_.viewState().setArchiveFailure(std::nullopt);
        }
    }
}

// The folder tree shares the listing's page, so it is out of sight whenever another page shows.
void PaneView::showContent()
{
    const PaneContent &content = pane_.entries().content();
    Page page = Page::listing;
    switch (content.kind) {
    case PaneContent::Kind::entries:
        break;
    case PaneContent::Kind::failed:
        page = Page::failure;
        failureView_->setFailure(content.category, QString::fromStdString(content.message));
        break;
    case PaneContent::Kind::loading:
        page = Page::loading;
        break;
    case PaneContent::Kind::empty:
        page = Page::empty;
        break;
    }
    // The keys stay with the pane whatever it shows: the body holds the focus itself while no listing does.
    const bool hadFocus = listingFocused();
    // Whether the keyboard was here is read before the page changes, because hiding a page can
    // take the focus from its widgets. The proxy is set before the focus is given back, so that
    // `setFocus` on the body lands on the listing, or on the body itself when the proxy is null.
    body_->setFocusProxy(page == Page::listing ? listing_ : nullptr);
    content_->setCurrentIndex(static_cast<int>(page));
    if (hadFocus)
        setListingFocused(true);
}

void PaneView::showBanner()
{
    // A flat view's title hides the banner whatever the count: three unreadable names show it
    // without a title and not with one.
    const bool shows = pane_.entries().unreadableNames() > 0 && !pane_.flat().title();
    if (shows)
        banner_->setCount(pane_.entries().unreadableNames(),
                          pane_.isRemote() ? UnreadableNamesBanner::Place::server
                                           : UnreadableNamesBanner::Place::thisComputer);
    banner_->setVisible(shows);
}

void PaneView::showFolderTree()
{
    PaneFolderTree *tree = pane_.tree();
    // The old tree is removed and its pointer cleared before the early returns, so a pane without
    // a tree keeps no stale widget.
    delete folderTree_;
    folderTree_ = nullptr;
    if (!tree || !makeFolderTree_)
        return;
    folderTree_ = makeFolderTree_(pane_, *tree);
    if (!folderTree_)
        return;
    // Index 0 puts the tree before the listing, and the stretch factors give extra width to the
    // listing alone.
    listingArea_->insertWidget(0, folderTree_);
    listingArea_->setStretchFactor(0, 0);
    listingArea_->setStretchFactor(1, 1);
    // The tree's column keeps between 140 and 360 pixels (more when it asks for more), and starts at 190.
    folderTree_->setMinimumWidth(std::max(folderTree_->minimumWidth(), minimumTreeWidth));
    // The minimum is read after it was raised, so the maximum cannot fall below it: a tree asking
    // for 400 gets 400 for both.
    folderTree_->setMaximumWidth(std::max(folderTree_->minimumWidth(), maximumTreeWidth));
    const int width = listingArea_->width();
    const int treeWidth = std::max(folderTree_->minimumWidth(), idealTreeWidth);
    // A splitter 800 wide starts with 190 for the tree and 610 for the listing; at 100 wide the
    // listing gets 0, not a negative size.
    listingArea_->setSizes({treeWidth, std::max(width - treeWidth, 0)});
}

} // namespace corvane
