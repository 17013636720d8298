/*
 * Lays out the queue panel and turns its clicks and keys into calls on the queue model. The
 * constructor puts the header over a body that shows either the list or the empty label; the
 * model's signals lead to drawHeader(), which sets counts, button states and the visible page
 * together. The list's mouse and key events pass through eventFilter() first, where a request for
 * details becomes showDetails(), which builds a popover and has placePopover() fit it to the
 * screen. offersExplanation() serves both the delegate's callback and the popover, so the two go
 * by the same rule.
 */
#include "Corvane/Queue/QueueView.h"

#include "Corvane/Assistant/FailureExplanationView.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueRowDelegate.h"
#include "Corvane/Queue/QueueRowDetails.h"
#include "Corvane/Queue/QueueRowText.h"
#include "Corvane/Queue/QueueSections.h"
#include "Corvane/Queue/QueueSummary.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/SideKey.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using PromptParts::TextStyle;

// At 80 ms a tick, the timer asks for at most about 12 repaints a second.
constexpr int spinnerStepMs = 80;

// The list of the panel. A row's height follows its state and detail, which a plain QListView does not
// re-measure on a change of data; and a spinner drawn in a row turns only while the view repaints.
class QueueListView final : public QListView {
public:
    QueueListView(const QueueRowDelegate &delegate, QWidget *parent) : QListView(parent), delegate_(delegate)
    {
        spinner_.setInterval(spinnerStepMs);
        connect(&spinner_, &QTimer::timeout, this, [this] {
            // The delegate's flag tells whether a spinner was drawn since the last tick. It is
            // cleared before update(), so the repaint has to raise it again; once no spinner is
            // drawn the flag stays down and the timer causes no more repaints.
            if (!delegate_.drewSpinner())
                return;
            delegate_.clearDrewSpinner();
            viewport()->update();
        });
    }

protected:
    // The keys move from row to row: a section's header is passed over in the direction of travel.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex index = QListView::moveCursor(action, modifiers);
        if (!isHeader(index))
            return index;
        // Home counts as downward because it lands on the header in row 0 and must step on to row
        // 1. Up from row 1 also reaches row 0, and the test for that row sends it back to 1. Any
        // other upward move steps back by one: from a header in row 5 to row 4.
        const bool down =
            action == MoveDown || action == MovePageDown || action == MoveNext || action == MoveHome;
        const int row = down || index.row() == 0 ? index.row() + 1 : index.row() - 1;
        const QModelIndex beside = model()->index(row, 0);
        // Beyond the last row there is no neighbour, so the keyboard stays on the current row.
        return beside.isValid() ? beside : currentIndex();
    }
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles) override
    {
        QListView::dataChanged(topLeft, bottomRight, roles);
        // In Qt an empty role list means that any role may have changed, so it counts as a
        // possible change of height. The layout is scheduled instead of done at once, so that a
        // burst of changes shares one pass.
        if (roles.isEmpty() || roles.contains(QueueModel::stateRole) ||
            roles.contains(QueueModel::detailRole))
            scheduleDelayedItemsLayout();
    }
    void showEvent(QShowEvent *event) override
    {
        QListView::showEvent(event);
        // The timer runs from show to hide, so a hidden list costs no ticks.
        spinner_.start();
    }
    void hideEvent(QHideEvent *event) override
    {
        QListView::hideEvent(event);
        spinner_.stop();
    }

private:
    static bool isHeader(const QModelIndex &index)
    {
        return index.isValid() && index.data(QueueSections::isHeaderRole).toBool();
    }

    const QueueRowDelegate &delegate_;
    QTimer spinner_;
};

bool isKeyboardStop(const QWidget &widget)
{
    // Focus policies are bit sets: StrongFocus contains the TabFocus bit and passes, ClickFocus
    // does not. The test for visibility rules out the list while the empty label is shown in its
    // place.
    return widget.isVisible() && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The button is returned without a parent; it gets one when the caller adds it to the header's
// layout.
QToolButton *actionButton(const QString &title, const QString &symbol)
{
    auto *button = new QToolButton;
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(SymbolIcons::tintedIcon(symbol, button->palette().color(QPalette::ButtonText),
                                            button->devicePixelRatioF()));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// The order of the steps matters: makeHeader() and the body create the labels, buttons and pages
// that drawHeader() writes to at the end. The delegate's callback runs offersExplanation(), so
// merely asking about a row can create the assistant.
QueueView::QueueView(QueueModel &queue, Options options, QWidget *parent)
    : QWidget(parent), queue_(queue), options_(std::move(options)), sections_(new QueueSections(queue, this)),
      delegate_(new QueueRowDelegate([this](const QueueRow &row) { return offersExplanation(row); }, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(PromptParts::divider(Qt::Horizontal));

    body_ = new QStackedWidget;
    list_ = new QueueListView(*delegate_, body_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::TabFocus); // a click on a row's button leaves the keyboard with the pane
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(false);
    list_->setItemDelegate(delegate_);
    list_->setModel(sections_);
    // Mouse events arrive at the viewport and key events at the list itself, so the filter has to
    // sit on both.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    list_->setAccessibleName(tr("Queue"));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &QueueView::showRowMenu);
    empty_ = PromptParts::label(tr("Nothing queued"), TextStyle::body, PromptParts::Tone::secondary,
                                PromptParts::Wrap::no);
    empty_->setAlignment(Qt::AlignCenter);
    body_->addWidget(list_);
    body_->addWidget(empty_);
    column->addWidget(body_, 1);

    // The visible page depends on the number of rows and not just on the counts, so a reset and
    // inserted rows redraw the header too.
    connect(&queue_, &QueueModel::countsChanged, this, &QueueView::drawHeader);
    connect(&queue_, &QAbstractItemModel::modelReset, this, &QueueView::drawHeader);
    connect(&queue_, &QAbstractItemModel::rowsInserted, this, &QueueView::drawHeader);
    drawHeader();
}

QueueView::QueueView(QueueModel &queue, std::function<void()> collapse, SideName sideName, QWidget *parent)
    : QueueView(queue,
                Options{std::move(collapse), OnDeviceAssistant::makeAssistant, &QueueView::explanationView,
                        std::move(sideName)},
                parent)
{}

QString QueueView::thisComputerOnly(const std::string &sideKey)
{
    return sideKey == localSideKey ? tr("this computer") : QString();
}

QWidget *QueueView::explanationView(std::shared_ptr<const TextAssistant> assistant,
                                    const FailureReport &report)
{
    return new FailureExplanationView(std::move(assistant), report);
}

QueueView::~QueueView()
{
    // Deleted here, the popover goes while the view's members still exist; left to QWidget's
    // destructor it would go after them. The QPointer is null once a closed popover has been
    // deleted, and deleting null does nothing.
    delete popover_;
}

QWidget *QueueView::makeHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 6, 12, 6);
    // Without a collapse action hide_ stays null, which keyboardStops() allows for. The click
    // handler is connected only inside this branch, so it can call the action without testing it
    // again.
    if (options_.collapse) {
        hide_ = actionButton(tr("Hide"), QStringLiteral("chevron.down"));
        hide_->setAutoRaise(true);
        hide_->setToolTip(tr("Hide the queue"));
        hide_->setAccessibleName(tr("Hide the queue"));
        connect(hide_, &QToolButton::clicked, this, [this] { options_.collapse(); });
        row->addWidget(hide_);
    }
    row->addWidget(PromptParts::label(tr("Queue"), TextStyle::headline, PromptParts::Tone::primary,
                                      PromptParts::Wrap::no));
    row->addStretch();
    active_ =
        PromptParts::label(QString(), TextStyle::body, PromptParts::Tone::secondary, PromptParts::Wrap::no);
    row->addWidget(active_);
    auto *attention = new QHBoxLayout;
    attention->setSpacing(3);
    attentionIcon_ = new QLabel;
    attention_ =
        PromptParts::label(QString(), TextStyle::body, PromptParts::Tone::primary, PromptParts::Wrap::no);
    attention->addWidget(attentionIcon_);
    attention->addWidget(attention_);
    row->addLayout(attention);
    row->addWidget(PromptParts::divider(Qt::Vertical));

    pause_ = actionButton(tr("Pause"), QStringLiteral("pause.fill"));
    resume_ = actionButton(tr("Resume"), QStringLiteral("play.fill"));
    retry_ = actionButton(tr("Retry failed"), QStringLiteral("arrow.clockwise"));
    retry_->setToolTip(tr("Re-runs only the files that failed or need attention"));
    cancel_ = actionButton(tr("Cancel"), QStringLiteral("stop.fill"));
    // Cancel stops every job for good: drawn in red, as a destructive action.
    PromptParts::styleDestructive(*cancel_);
    cancel_->setIcon(SymbolIcons::tintedIcon(QStringLiteral("stop.fill"), PromptParts::destructiveColor,
                                             cancel_->devicePixelRatioF()));
    // The queue is the context object of these four connections, so Qt drops them when the queue
    // is destroyed.
    connect(pause_, &QToolButton::clicked, &queue_, [this] { queue_.transferQueues().pauseAll(); });
    connect(resume_, &QToolButton::clicked, &queue_, [this] { queue_.transferQueues().resumeAll(); });
    connect(retry_, &QToolButton::clicked, &queue_, [this] { queue_.transferQueues().retryFailed(); });
    connect(cancel_, &QToolButton::clicked, &queue_, [this] { queue_.transferQueues().cancelAll(); });
    for (QToolButton *button : {pause_, resume_, retry_, cancel_})
        row->addWidget(button);
    return header;
}

void QueueView::drawHeader()
{
    const QueueCounts &counts = queue_.counts();
    const bool hasRows = queue_.rowCount() > 0;
    active_->setText(QueueSummary::activeText(counts.active));
    QueueSummary::drawAttention(*attentionIcon_, *attention_, counts.attention);
    // Disabling the button that has the keyboard makes Qt move the focus on, which ends up in
    // focusNextPrevChild() and so stays among the panel's stops.
    pause_->setEnabled(counts.active >= 1);
    resume_->setEnabled(counts.canResume());
    retry_->setEnabled(counts.attention >= 1);
    cancel_->setEnabled(counts.canCancel());
    body_->setCurrentWidget(hasRows ? static_cast<QWidget *>(list_) : empty_);
}

void QueueView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The attention sign is a pixmap tinted with a colour taken from the old palette, so it has to
    // be made again.
    if (event->type() == QEvent::PaletteChange)
        drawHeader();
}

TextAssistant *QueueView::assistant()
{
    // The outer optional tells "not asked yet" from "asked, and there is none". A missing maker,
    // or one that returns null, leaves a stored null pointer, so later calls do not try again.
    if (!assistant_)
        assistant_ = options_.makeAssistant ? options_.makeAssistant() : nullptr;
    return assistant_->get();
}

bool QueueView::offersExplanation(const QueueRow &row)
{
    // The cheap tests come first, so no assistant is made until a failed or attention row with a
    // detail is asked about.
    if (!row.detail || !options_.explanation)
        return false;
    if (row.state != TransferState::failed && row.state != TransferState::needsAttention)
        return false;
    return assistant() != nullptr;
}

bool QueueView::hasDetails(const QueueRow &row)
{
    return row.state == TransferState::failed || row.state == TransferState::needsAttention ||
           QueueRowText::reason(row).has_value();
}

void QueueView::showDetails(int row, DetailsAt at)
{
    const QModelIndex index = sections_->index(row);
    const QueueRow *shown = sections_->queueRow(index);
    if (!shown || shown->sourcePath.empty() || !hasDetails(*shown))
        return; // not whole yet (no names): nothing true to tell
    QString sourceSide;
    QString targetSide;
    if (const auto sides = queue_.transferQueues().sidesOfJob(shown->jobID); sides && options_.sideName) {
        sourceSide = options_.sideName(sides->first);
        targetSide = options_.sideName(sides->second);
    }
    QWidget *modelPart = nullptr;
    // A true answer means that assistant() has run and returned non-null, so assistant_ can be
    // dereferenced here. The content gets a shared pointer and can keep the assistant alive for as
    // long as it needs it.
    if (offersExplanation(*shown))
        modelPart = options_.explanation(
            *assistant_, FailureReport::forItem(shown->operation, shown->state, shown->detail.value_or("")));
    const QueueRowText::Explanation story = QueueRowText::explanation(*shown, sourceSide, targetSide);
    // Both rectangles are in viewport coordinates; the anchor is mapped to global ones only when
    // it is handed to placePopover().
    const QRect rowRect = list_->visualRect(index);
    const QRect button = delegate_->explainRect(rowRect, *shown);
    // One popover at a time: the previous one goes before the next is built.
    delete popover_;
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setAccessibleName(story.title);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QueueRowDetails(story, modelPart));
    // placePopover() calculates with the popover's width and height, so the size must be settled
    // before the call.
    popover->adjustSize();
    // When the row has no explain button, the popover opens under the row even if the button was
    // asked for. There it is indented by an eighth of the row's width: 50 pixels in a row 400
    // wide.
    const bool besideButton = at == DetailsAt::explainButton && !button.isEmpty();
    const QRect anchor = besideButton ? button : rowRect.adjusted(rowRect.width() / 8, 0, 0, 0);
    placePopover(*popover, QRect(list_->viewport()->mapToGlobal(anchor.topLeft()), anchor.size()),
                 !besideButton);
    popover_ = popover;
    popover->show();
}

void QueueView::placePopover(QWidget &popover, const QRect &anchor, bool below) const
{
    const QScreen *screen = this->screen();
    // Without a screen the rectangle is invalid, and each correction below is skipped.
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QPoint at;
    if (below) {
        at = QPoint(anchor.left(), anchor.bottom() + 2);
        // Flips above the anchor when the space below is too short. With the room ending at 1039,
        // an anchor from 800 to 839 and a popover 300 high, 841 + 300 passes the end, so the top
        // becomes 800 - 2 - 300 = 498.
        if (room.isValid() && at.y() + popover.height() > room.bottom())
            at.setY(anchor.top() - 2 - popover.height());
        // Too far right, it is shifted left just enough to fit, but not beyond the room's left
        // edge.
        if (room.isValid() && at.x() + popover.width() > room.right())
            at.setX(std::max(room.left(), room.right() - popover.width()));
    } else {
        // Centred on the button's height. With the room ending at 1919, a button from 1800 to 1900
        // and a popover 320 wide, 1906 + 320 does not fit, so it moves to 1800 - 6 - 320 = 1474.
        at = QPoint(anchor.right() + 6, anchor.center().y() - popover.height() / 2);
        if (room.isValid() && at.x() + popover.width() > room.right())
            at.setX(anchor.left() - 6 - popover.width());
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A popover taller than the room therefore starts at its top edge.
    if (room.isValid())
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - popover.height())));
    popover.move(at);
}

void QueueView::showRowMenu(const QPoint &at)
{
    const QModelIndex index = list_->indexAt(at);
    const QueueRow *row = sections_->queueRow(index);
    if (!row)
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *details = menu->addAction(tr("Show Details"));
    // The entry is greyed out instead of left out, so the menu looks the same on every row.
    details->setEnabled(hasDetails(*row));
    const int shown = index.row();
    connect(details, &QAction::triggered, this, [this, shown] { showDetails(shown); });
    menu->popup(list_->viewport()->mapToGlobal(at));
}

bool QueueView::hasKeyboard() const
{
    const QWidget *focused = QApplication::focusWidget();
    // A popup is a window of its own and isAncestorOf() stops at windows, so focus inside the
    // details popover does not count as the panel's.
    return focused && isAncestorOf(focused);
}

void QueueView::takeKeyboard()
{
    if (body_->currentWidget() == list_) {
        // A current index without a queue row behind it, such as a header, is replaced just like a
        // missing one.
        if (!list_->currentIndex().isValid() || sections_->queueRow(list_->currentIndex()) == nullptr)
            list_->setCurrentIndex(sections_->index(1)); // the first section's first row
        list_->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // While the empty label is shown, the first button that passes the test takes the keyboard; if
    // none does, the focus stays where it was.
    for (QWidget *stop : keyboardStops()) {
        if (isKeyboardStop(*stop)) {
            stop->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

std::vector<QWidget *> QueueView::keyboardStops() const
{
    // Null entries are dropped, so callers can dereference each stop they get.
    std::vector<QWidget *> stops;
    for (QWidget *stop : std::initializer_list<QWidget *>{hide_, pause_, resume_, retry_, cancel_, list_})
        if (stop)
            stops.push_back(stop);
    return stops;
}

bool QueueView::focusNextPrevChild(bool next)
{
    QWidget *focused = QApplication::focusWidget();
    const std::vector<QWidget *> stops = keyboardStops();
    // The last test also protects the loop below, which ends only at a stop that can take the
    // keyboard and would otherwise run forever.
    if (!isVisible() || !focused || !isAncestorOf(focused) ||
        std::none_of(stops.begin(), stops.end(), [](QWidget *stop) { return isKeyboardStop(*stop); }))
        return QWidget::focusNextPrevChild(next);
    // From the stop the keyboard is on (a button that has just stopped applying included), round the panel.
    const auto on = std::find_if(stops.begin(), stops.end(), [focused](QWidget *stop) {
        // Focus on a child of a stop, such as something inside the list, counts as being on that
        // stop.
        return stop == focused || stop->isAncestorOf(focused);
    });
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    // Focus outside the stops starts just before the first or just after the last, so one step
    // lands on an end. Adding count before the second % keeps the result from going negative:
    // Shift+Tab from 0 of 6 gives -1, then 5. If the current stop is the only usable one, the loop
    // comes round to it again.
    std::ptrdiff_t at = on == stops.end() ? (next ? -1 : count) : on - stops.begin();
    do
        at = ((next ? at + 1 : at - 1) % count + count) % count;
    while (!isKeyboardStop(*stops[static_cast<std::size_t>(at)]));
    stops[static_cast<std::size_t>(at)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void QueueView::keyPressEvent(QKeyEvent *event)
{
    // Catches an Escape that a focused header button has left unhandled; for the list,
    // eventFilter() reports it before the list sees the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit keyboardLeft();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool QueueView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            emit keyboardLeft();
            return true;
        }
        // Key_Return is the main key and Key_Enter the keypad's. On a header or a row without
        // details the event goes on to the list.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QueueRow *row = sections_->queueRow(list_->currentIndex());
            if (row && hasDetails(*row)) {
                showDetails(list_->currentIndex().row());
                return true;
            }
        }
    }
    // The explain button answers to a release as well as a double click, while the rest of the row
    // needs the double click. The button is tested first, so a double click on it opens the
    // popover beside it and not under the row.
    if (watched == list_->viewport() &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        const QueueRow *row = index.isValid() ? sections_->queueRow(index) : nullptr;
        if (mouse->button() == Qt::LeftButton && row) {
            if (delegate_->explainRect(list_->visualRect(index), *row)
                    .contains(mouse->position().toPoint())) {
                showDetails(index.row(), DetailsAt::explainButton);
                return true;
            }
            if (event->type() == QEvent::MouseButtonDblClick && hasDetails(*row)) {
                showDetails(index.row());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
