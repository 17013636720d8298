/*
 * Draws one side's tab strip and keeps it and the pane view below in step with the tabs model.
 * Clicks, drags, drops and menu choices on a cell only call the model; its changed signal then
 * comes back to the view, which rebuilds or repaints the cells and swaps the pane view if the
 * current tab is another one. Cells know their tab by index alone, so they are replaced when the
 * set of tabs changes. The drag state (dragged tab and drop target) lives in the model, where each
 * cell reads it while painting.
 */
#include "Corvane/Panes/TabbedPaneView.h"

#include "Corvane/Pane/PaneTabState.h"
#include "Corvane/Panes/TabStripRules.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace corvane {
namespace {

// Looks all strings up under one context. TabCell has no Q_OBJECT, so its inherited tr would
// search under QWidget instead.
QString translated(const char *text)
{
    return QCoreApplication::translate("TabbedPaneView", text);
}

// Auto-raise and the 12 by 12 icon are repeated by the probe button in the TabbedPaneView
// constructor, which measures the strip's height; change both together. Without a focus policy a
// click leaves the keyboard focus where it was.
QToolButton *borderlessButton(const QString &symbol, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setIconSize(QSize(12, 12));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// One cell of the strip: lock mark, title, close button; selects on click, starts a drag, takes drops.
class TabCell : public QWidget {
public:
    // Lock mark, title and close button are read once, here. A later change of title or lock
    // therefore needs rebuildStrip; update() refreshes only what paintEvent draws.
    TabCell(TabbedPaneView &view, std::int64_t index) : QWidget(&view), view_(view), index_(index)
    {
        PaneTabsModel &tabs = view.tabs_;
        const PaneModel &pane = tabs.tab(static_cast<std::size_t>(index));
        setAcceptDrops(true);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        if (pane.tabState().lock() != TabLock::unlocked) {
            auto *mark = new QLabel(this);
            mark->setPixmap(
                SymbolIcons::icon(pane.tabState().lock() == TabLock::locked ? "lock" : "lock.open")
                    .pixmap(14, 14));
            row->addWidget(mark);
        }
        auto *title = new QLabel(QString::fromStdString(pane.tabState().displayTitle()), this);
        // Plain text, because QLabel would otherwise guess the format and render a title such as
        // "<b>x</b>" as markup.
        title->setTextFormat(Qt::PlainText);
        row->addWidget(title);
        if (tabs.count() >= 2) {
            auto *close = borderlessButton("xmark", translated("Close tab"), this);
            QObject::connect(close, &QToolButton::clicked, this, [this] { view_.tabs_.closeTab(index_); });
            row->addWidget(close);
        }
        setAccessibleName(QString::fromStdString(
            TabStripRules::accessibleName(pane.tabState().displayTitle(), pane.tabState().lock())));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        PaneTabsModel &tabs = view_.tabs_;
        // The highlight is filled first so that the drop marker, painted below in the full colour,
        // lies on top of it.
        if (tabs.currentIndex() == index_) {
            QColor fill = palette().color(QPalette::Highlight);
            fill.setAlphaF(0.18);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 5, 5);
            painter.fillPath(shape, fill);
        }
        std::optional<std::int64_t> dragged;
        // The model names the dragged tab by identifier; markerSide compares positions, so it is
        // turned into an index at each paint.
        if (tabs.draggedTab())
            dragged = tabs.indexOf(*tabs.draggedTab());
        const auto side = TabStripRules::markerSide(index_, tabs.dropTargetIndex(), dragged);
        if (side != TabStripRules::MarkerSide::none) {
            // The marker is 2 wide and stays inside the cell: in a cell 120 wide, trailing starts
            // at x = 118 and leading at 0.
            const qreal x = side == TabStripRules::MarkerSide::trailing ? width() - 2 : 0;
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(x, 0, 2, height()), 1, 1);
            painter.fillPath(capsule, palette().color(QPalette::Highlight));
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            pressedAt_ = event->position().toPoint();
            // Selecting must not rebuild the strip: a new cell would have no pressedAt_, and the
            // same press could not go on into a drag. That is why the view rebuilds for
            // Field::tabs and merely repaints for other fields.
            view_.tabs_.setCurrentIndex(index_);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A drag needs a left press on this cell and enough travel. With a start distance of 10,
        // going from (20, 10) to (25, 13) is 5 + 3 = 8 and does nothing yet. A release leaves
        // pressedAt_ set, but the button test stops later moves and the next press overwrites it.
        if (!(event->buttons() & Qt::LeftButton) || !pressedAt_ ||
            (event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        // One press starts at most one drag.
        pressedAt_.reset();
        PaneTabsModel &tabs = view_.tabs_;
        const Uuid id = tabs.tab(static_cast<std::size_t>(index_)).id();
        // Set before exec, since markerSide gives no marker while there is no dragged tab.
        tabs.setDraggedTab(id);
        auto *mime = new QMimeData;
        // The same toString text that droppedTabIndex compares with at the drop; both ends must
        // keep one format.
        mime->setText(QString::fromStdString(id.toString()));
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(grab());
        // exec returns when the drag is over, and a drop handled meanwhile may have rebuilt the
        // strip, so nothing of this cell is used after it.
        drag->exec(Qt::MoveAction);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        view_.tabMenu(index_)->popup(event->globalPos());
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Any text is let in here; whether it names a tab of this strip is decided in dropEvent.
        // Refusing the enter event keeps drags without text from reaching the drop.
        if (!event->mimeData()->hasText())
            return event->ignore();
        view_.tabs_.setDropTargetIndex(index_);
        event->acceptProposedAction();
    }

    void dragLeaveEvent(QDragLeaveEvent *) override
    {
        PaneTabsModel &tabs = view_.tabs_;
        tabs.setDropTargetIndex(TabStripRules::targetAfterLeaving(tabs.dropTargetIndex(), index_));
    }

    void dropEvent(QDropEvent *event) override
    {
        PaneTabsModel &tabs = view_.tabs_;
        // Both are cleared before the text is examined, so the marker also goes away when the drop
        // is refused.
        tabs.setDropTargetIndex(std::nullopt);
        tabs.setDraggedTab(std::nullopt);
        std::vector<Uuid> ids;
        for (std::size_t index = 0; index < tabs.count(); ++index)
            ids.push_back(tabs.tab(index).id());
        std::optional<std::string> text;
        if (event->mimeData()->hasText())
            text = event->mimeData()->text().toStdString();
        const auto from = TabStripRules::droppedTabIndex(ids, text);
        if (!from) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // Dropping tab 0 on cell 2 calls moveTab(0, 2), the case markerSide shows as trailing.
        // This stays the last step, as the move can lead to a rebuild that discards this cell.
        tabs.moveTab(*from, index_);
    }

private:
    TabbedPaneView &view_;
    // A position, not an identity: it holds only until the tabs change and the strip is rebuilt.
    const std::int64_t index_;
    // Where the left button went down, in cell coordinates; emptied once a drag has begun.
    std::optional<QPoint> pressedAt_;
};

// Keeps a reference to the tabs model, which must outlive the view. The layouts have to exist
// before the first rebuildStrip and showCurrentPane, which fill them.
TabbedPaneView::TabbedPaneView(PaneTabsModel &tabs, PaneViewFactory paneView, QWidget *parent)
    : QWidget(parent), tabs_(tabs), makePaneView_(std::move(paneView))
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto *stripHolder = new QWidget(this);
    strip_ = new QHBoxLayout(stripHolder);
    strip_->setContentsMargins(8, 4, 8, 4);
    strip_->setSpacing(4);
    // The strip is as tall as a cell with a close button, whether it has one or not, so the two sides' strips
    // (one tab here, several there) are always of one height and the panes under them line up.
    {
        QToolButton probe;
        probe.setAutoRaise(true);
        probe.setIconSize(QSize(12, 12));
        QLabel title(QStringLiteral("Tab"));
        const int cellHeight = std::max(probe.sizeHint().height(), title.sizeHint().height()) + 8;
        // The first 8 is the cell's top and bottom margin of 4 each, the second the strip's own: a
        // hint of 20 gives cells of 28 and a holder of 36. Changing the margins means changing
        // these sums.
        stripHolder->setFixedHeight(cellHeight + 8);
    }
    column_->addWidget(stripHolder);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column_->addWidget(divider);

    connect(&tabs_, &PaneTabsModel::changed, this, [this](PaneTabsModel::Field field) {
        // New tabs need their connections and old ones must be dropped, so watching is renewed
        // together with the cells.
        if (field == PaneTabsModel::Field::tabs)
            watchPanes();
        if (field == PaneTabsModel::Field::tabs)
            rebuildStrip();
        // The cells themselves do not change with the selection or a drag: only their highlight and marker.
        for (QWidget *cell : cells_)
            cell->update();
        // Runs for every field, which is cheap: it returns at once while the current tab is the
        // one shown.
        showCurrentPane();
    });
    watchPanes();
    rebuildStrip();
    showCurrentPane();
}

void TabbedPaneView::setFocused(bool focused)
{
    if (focused == focused_)
        return;
    // Remembered as well as passed on, because showCurrentPane hands it to the factory for the
    // next pane view.
    focused_ = focused;
    // The view stays, with whatever it holds open; it learns the change through its isFocused property.
    if (paneView_)
        paneView_->setProperty("isFocused", focused);
}

// Drops all connections and makes them anew, two for each tab. Without the disconnecting, a tab
// that survives a change would be connected again each time and one rename would rebuild the strip
// several times over. Connections of a tab already destroyed are harmless to disconnect.
void TabbedPaneView::watchPanes()
{
    for (const auto &connection : paneConnections_)
        disconnect(connection);
    paneConnections_.clear();
    for (std::size_t index = 0; index < tabs_.count(); ++index) {
        PaneModel &tab = tabs_.tab(index);
        paneConnections_.push_back(connect(&tab, &PaneModel::changed, this, [this](PaneModel::Field field) {
            // Only fields that a cell shows lead to a rebuild; the location counts because an
            // untitled tab is named after its folder.
            if (field == PaneModel::Field::location)
                rebuildStrip();
        }));
        paneConnections_.push_back(
            connect(&tab.tabState(), &PaneTabState::changed, this, [this](PaneTabState::Field field) {
                if (field == PaneTabState::Field::customTitle || field == PaneTabState::Field::lock)
                    rebuildStrip();
            }));
    }
}

void TabbedPaneView::rebuildStrip()
{
    while (QLayoutItem *item = strip_->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // takeAt passes the layout item to the caller, and deleting it does not delete its widget.
        // The stretch at the end is an item without a widget.
        delete item;
    }
    // The old pointers must go, as cell() and the repaint loop would still reach the discarded
    // widgets. Only tab cells are put back, not the "+" button, so a position in cells_ equals the
    // tab's index.
    cells_.clear();
    for (std::size_t index = 0; index < tabs_.count(); ++index) {
        auto *cell = new TabCell(*this, static_cast<std::int64_t>(index));
        strip_->addWidget(cell);
        cells_.push_back(cell);
    }
    auto *add = borderlessButton("plus", translated("New tab"), this);
    connect(add, &QToolButton::clicked, this, [this] { tabs_.newTab(); });
    strip_->addWidget(add);
    strip_->addStretch(1);
}

void TabbedPaneView::showCurrentPane()
{
    PaneModel &current = tabs_.currentTab();
    // Compares identifiers, so moving the current tab to another index keeps its view. The second
    // test lets the first call through, when no view exists yet.
    if (shownPane_ == current.id() && paneView_)
        return;
    if (paneView_) {
        column_->removeWidget(paneView_);
        // Its pane may already be gone (a closed tab): hidden, it draws nothing more before it goes.
        paneView_->hide();
        paneView_->deleteLater();
    }
    // Without a factory an empty widget takes the place, so paneView_ is set from here on.
    paneView_ = makePaneView_ ? makePaneView_(current, focused_) : new QWidget;
    paneView_->setParent(this);
    // Stretch 1 gives the view all the height left by the fixed strip and the divider.
    column_->addWidget(paneView_, 1);
    shownPane_ = current.id();
}

QWidget *TabbedPaneView::cell(std::int64_t index) const
{
    return index >= 0 && index < static_cast<std::int64_t>(cells_.size())
               ? cells_[static_cast<std::size_t>(index)]
               : nullptr;
}

// Builds a new menu on each call, which deletes itself on closing, so callers must not keep the
// pointer. The actions are tied to the view rather than to a cell and thus outlast a rebuild of
// the strip.
QMenu *TabbedPaneView::tabMenu(std::int64_t index)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto count = static_cast<std::int64_t>(tabs_.count());
    const TabStripRules::MenuEnabling enabling = TabStripRules::menuEnabling(index, count);
    menu->addAction(translated("Rename Tab…"), this, [this, index] { rename(index); });
    menu->addSeparator();
    menu->addAction(translated("Move Left"), this, [this, index] { tabs_.moveTab(index, index - 1); })
        ->setEnabled(enabling.moveLeft);
    menu->addAction(translated("Move Right"), this, [this, index] { tabs_.moveTab(index, index + 1); })
        ->setEnabled(enabling.moveRight);
    menu->addSeparator();
    menu->addAction(translated("Close Other Tabs"), this, [this, index] { tabs_.closeOtherTabs(index); })
        ->setEnabled(enabling.closeOtherTabs);
    menu->addAction(translated("Close Duplicate Tabs"), this, [this] { tabs_.closeDuplicateTabs(); })
        ->setEnabled(enabling.closeDuplicateTabs);
    menu->addSeparator();
    for (const TabLock lock : allCases<TabLock>()) {
        menu->addAction(translated(std::string(title(lock)).c_str()), this, [this, index, lock] {
            // The action holds an index, and tabs may have been closed while the menu was open; an
            // index past the end is ignored.
            if (index < static_cast<std::int64_t>(tabs_.count()))
                tabs_.tab(static_cast<std::size_t>(index)).tabState().setLock(lock);
        });
    }
    return menu;
}

// Returns at once; the answer arrives through the dialog's signals. Draft and pane are kept in
// members, so there is room for one rename at a time, and window modality keeps the user from
// starting a second from the strip. An index out of range gives nullptr and no dialog.
QDialog *TabbedPaneView::rename(std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(tabs_.count()))
        return nullptr;
    PaneModel &pane = tabs_.tab(static_cast<std::size_t>(index));
    // Filled in beforehand, because textChanged reports only edits: accepting an untouched field
    // stores this text.
    renameDraft_ =
        QString::fromStdString(pane.tabState().customTitle().value_or(pane.tabState().displayTitle()));
    renaming_ = &pane;

    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(translated("Rename tab"));
    auto *layout = new QVBoxLayout(dialog);
    auto *message = new QLabel(translated("An empty name goes back to the folder's name."), dialog);
    layout->addWidget(message);
    auto *form = new QFormLayout;
    auto *field = new QLineEdit(renameDraft_, dialog);
    field->setObjectName("name");
    form->addRow(translated("Name"), field);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *renameButton = buttons->addButton(translated("Rename"), QDialogButtonBox::AcceptRole);
    QPushButton *cancelButton = buttons->addButton(translated("Cancel"), QDialogButtonBox::RejectRole);
    renameButton->setDefault(true);
    // Push buttons in a dialog take over the Enter key when focused; with this off, Enter still
    // means Rename while Cancel has the focus.
    cancelButton->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { renameDraft_ = text; });
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this] {
        // A QPointer, null once the pane is destroyed, so a tab closed under the dialog is left
        // alone. A draft of "  Docs " stores "Docs"; a blank one clears the custom title.
        if (renaming_)
            renaming_->tabState().setCustomTitle(TabStripRules::renamedTitle(renameDraft_.toStdString()));
        tabs_.save();
    });
    connect(dialog, &QDialog::finished, this, [this] { renaming_ = nullptr; });
    dialog->open();
    return dialog;
}

} // namespace corvane
