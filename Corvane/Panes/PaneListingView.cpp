/*
 * Draws the parts of the full layout around the model's text: the row backgrounds, the column
 * titles with their sort mark and width edges, and the status footer. None of them keeps listing
 * data of its own; each reads the pane or the preferences when it paints or rebuilds. A click on a
 * title asks the pane to sort, and the pane's signal then repaints the header. A width written by
 * an edge goes to the preferences, whose signal leads through applySettings to new section sizes
 * and from there to placeEdges. The footer throws its widgets away and makes them anew on each
 * change it listens to.
 */
#include "Corvane/Panes/PaneListingView.h"

#include "Corvane/Pane/ListingTexts.h"
#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneFolderWatch.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSizes.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Panes/ColumnEdge.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Sheets/InlineRenameEditor.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/Listing/ByteCountText.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace corvane {

namespace {

// One colour for all that stands back: the columns beside the name, the titles not sorted by, and
// the footer.
QColor secondaryColor(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// -- Rows --

PaneRowDelegate::PaneRowDelegate(QObject *parent, const ListingHighlight *highlight)
    : QStyledItemDelegate(parent), highlight_(highlight)
{}

void PaneRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Has to come first, because it fills the option from the model and would overwrite the
    // changes made below.
    QStyledItemDelegate::initStyleOption(option, index);
    option->decorationSize = QSize(16, 16);
    // The background says what is marked and where the cursor is; Qt's own looks would say it twice.
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_Selected | QStyle::State_MouseOver);
    // Cutting in the middle keeps both the start and the end of a long name readable, so names
    // that differ only in their last characters can still be told apart.
    if (index.column() == PaneListingModel::nameColumn)
        option->textElideMode = Qt::ElideMiddle;
    else {
        option->textElideMode = Qt::ElideRight;
        // Replaces any text colour the model gave for these columns, as the base call has already
        // put that into the palette.
        option->palette.setColor(QPalette::Text, secondaryColor(option->palette));
    }
}

void PaneRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    // Stands in when no highlight was passed: rows then look as in a focused pane with no drag
    // over it.
    static const ListingHighlight focusedPane{true, std::nullopt};
    const EntryBackground background = EntryBackground::of(index, highlight_ ? *highlight_ : focusedPane);
    if (background.filled || background.outlined) {
        // One shape across the row, of which each cell paints its own part.
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // The shape spans the viewport, not the cell. In a viewport 600 wide, a cell with its top
        // at 44 and a height of 22 gives a shape from x = 2, y = 45 that is 596 wide and 20 high.
        // Without a view to ask, it ends at the cell's right edge.
        const int width = view ? view->viewport()->width() : option.rect.right() + 1;
        const QRectF row(2, option.rect.top() + 1, width - 4, option.rect.height() - 2);
        painter->save();
        // Each cell draws the whole shape and the clip leaves its own part, so an outline runs
        // across the row without seams between the columns.
        painter->setClipRect(option.rect);
        paintEntryBackground(*painter, row, option.palette, background);
        painter->restore();
    }
    // Drawn after the background, so that icon and text lie on top of it.
    QStyledItemDelegate::paint(painter, option, index);
}

// Gives an editor for the name column only, and none until a factory has been set; the table then
// opens no field.
QWidget *PaneRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                       const QModelIndex &index) const
{
    if (index.column() != PaneListingModel::nameColumn || !editorFactory_)
        return nullptr;
    return editorFactory_(parent, index);
}

// Empty so that the base class does not copy the cell's value into the field, which could replace
// the text of an edit carried over from an earlier field.
void PaneRowDelegate::setEditorData(QWidget *, const QModelIndex &) const {}

// Empty because a rename does not go through the model: the base class would write the field's
// value into the cell.
void PaneRowDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}

// The base filter commits or closes an editor on Tab, Enter, Escape and loss of focus. The rename
// field is left out of that and gets these events itself; returning false passes them on to it.
bool PaneRowDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (qobject_cast<InlineRenameEditor *>(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

// -- Column headers --

PaneHeaderView::PaneHeaderView(PaneModel &pane, Preferences &preferences, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), pane_(pane), preferences_(preferences)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // paintSection draws its own chevron, so Qt's indicator would be a second one.
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setMinimumSectionSize(24);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // A column without a sort key ignores the click.
    connect(this, &QHeaderView::sectionClicked, this, [this](int column) {
        if (const auto key = PaneListingModel::sortKey(column))
            pane_.display().sortBy(*key);
    });
    // Only the weight, the colour and the chevron of the titles depend on the sort order, so a
    // repaint is enough and no section is resized.
    connect(&pane_, &PaneModel::changed, this, [this](PaneModel::Field field) {
        if (field == PaneModel::Field::sortKey || field == PaneModel::Field::sortAscending)
            viewport()->update();
    });

    // The edges hold the preferences rather than this: GCC 12's vptr check misreads a this captured again
    // inside a generic lambda.
    const auto makeEdge = [this](auto read, auto write, double standard) {
        // An edge reads and writes the stored width, not the section. The section follows when the
        // preference reports its change, which keeps the preference the only source of widths. The
        // preferences must therefore outlive the header.
        ListingPreferences &preferences = preferences_.listing();
        auto *edge = new ColumnEdge([&preferences, read] { return (preferences.*read)(); },
                                    [&preferences, write](double width) { (preferences.*write)(width); },
                                    standard, ColumnEdge::listingRange, this);
        return edge;
    };
    // The order in the array is extension, size, date; edge() and applySettings count on it.
    edges_[0] = makeEdge(&ListingPreferences::extensionColumnWidth,
                         &ListingPreferences::setExtensionColumnWidth, ColumnEdge::standardExtensionWidth);
    edges_[1] = makeEdge(&ListingPreferences::sizeColumnWidth, &ListingPreferences::setSizeColumnWidth,
                         ColumnEdge::standardSizeWidth);
    edges_[2] = makeEdge(&ListingPreferences::dateColumnWidth, &ListingPreferences::setDateColumnWidth,
                         ColumnEdge::standardDateWidth);

    for (auto signal :
         {&ListingPreferences::extensionColumnWidthChanged, &ListingPreferences::sizeColumnWidthChanged,
          &ListingPreferences::dateColumnWidthChanged, &ListingPreferences::showsExtensionColumnChanged,
          &ListingPreferences::showsAttributesColumnChanged})
        connect(&preferences_.listing(), signal, this, &PaneHeaderView::applySettings);
    // The name column stretches, so a change of one width can move the start of other columns; the
    // edges are placed again each time.
    connect(this, &QHeaderView::sectionResized, this, &PaneHeaderView::placeEdges);
    connect(this, &QHeaderView::geometriesChanged, this, &PaneHeaderView::placeEdges);
    // The sections come with the model, after this constructor, and applySettings does nothing
    // before there are enough of them.
    connect(this, &QHeaderView::sectionCountChanged, this, &PaneHeaderView::applySettings);
}

ColumnEdge *PaneHeaderView::edge(int column) const
{
    // The name and attributes columns have no edge and give null. placeEdges asks for the other
    // three only and so uses the result unchecked.
    switch (column) {
    case PaneListingModel::extensionColumn:
        return edges_[0];
    case PaneListingModel::sizeColumn:
        return edges_[1];
    case PaneListingModel::dateColumn:
        return edges_[2];
    default:
        return nullptr;
    }
}

void PaneHeaderView::applySettings()
{
    // Without a model, or with one still incomplete, the sections addressed below do not exist,
    // and Qt's calls for a single section require it to.
    if (count() < PaneListingModel::columns)
        return;
    // The name takes whatever the fixed columns leave, so the columns together fill the width of
    // the view.
    setSectionResizeMode(PaneListingModel::nameColumn, QHeaderView::Stretch);
    // Fixed sections cannot be dragged with Qt's own handles, which leaves the ColumnEdge widgets
    // as the way to change a width.
    for (int column = PaneListingModel::extensionColumn; column < PaneListingModel::columns; ++column)
        setSectionResizeMode(column, QHeaderView::Fixed);
    setSectionHidden(PaneListingModel::extensionColumn, !preferences_.listing().showsExtensionColumn());
    setSectionHidden(PaneListingModel::attributesColumn, !preferences_.listing().showsAttributesColumn());
    edges_[0]->setVisible(preferences_.listing().showsExtensionColumn());
    // Every column shows its stored width; a stored date width below the column's usual minimum of 48
    // lowers that minimum, so it never exceeds the width.
    const auto width = [](double stored) { return static_cast<int>(std::lround(stored)); };
    // A hidden section does not change on screen, but Qt keeps the size for it, so the column has
    // its stored width as soon as it is shown.
    resizeSection(PaneListingModel::extensionColumn, width(preferences_.listing().extensionColumnWidth()));
    resizeSection(PaneListingModel::attributesColumn, attributesWidth);
    resizeSection(PaneListingModel::sizeColumn, width(preferences_.listing().sizeColumnWidth()));
    resizeSection(PaneListingModel::dateColumn, width(preferences_.listing().dateColumnWidth()));
    // A section that already has its width sends no sectionResized, so the edges are placed once
    // more whatever happened above.
    placeEdges();
}

void PaneHeaderView::placeEdges()
{
    for (int column :
         {PaneListingModel::extensionColumn, PaneListingModel::sizeColumn, PaneListingModel::dateColumn}) {
        ColumnEdge *columnEdge = edge(column);
        // The count is tested first, so that a section which does not exist is not asked about.
        if (count() <= column || isSectionHidden(column)) {
            columnEdge->hide();
            continue;
        }
        const QSize size = columnEdge->sizeHint();
        const int leading = sectionViewportPosition(column);
        // The edge sits across the start of its column, moved left by edgeOffset, and is centred
        // in height: in a header 24 high, an edge 16 high begins at 4.
        columnEdge->setGeometry(leading - edgeOffset, (height() - size.height()) / 2, size.width(),
                                size.height());
        columnEdge->show();
        // The edges are children of the header beside its viewport, and must lie above it to be
        // seen and to get the mouse.
        columnEdge->raise();
    }
}

void PaneHeaderView::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    // A new width moves the columns behind the stretched name column, and a new height moves the
    // vertical centre.
    placeEdges();
}

void PaneHeaderView::showEvent(QShowEvent *event)
{
    // Runs before the base handler, so the stored widths are in place when the header first
    // appears.
    applySettings();
    QHeaderView::showEvent(event);
}

QSize PaneHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // The height follows the font, with 4 above and 4 below in effect: a font 17 high gives 25.
    // The width stays as Qt works it out.
    size.setHeight(fontMetrics().height() + 8);
    return size;
}

void PaneHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Window));
    // A column without a sort key gives an empty optional, which equals no key, so such a column
    // is not shown as the active one.
    const bool active = PaneListingModel::sortKey(logicalIndex) == pane_.display().sortKey();
    QFont font = this->font();
    if (active)
        font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(active ? palette().color(QPalette::WindowText) : secondaryColor(palette()));
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const bool trailing =
        logicalIndex == PaneListingModel::sizeColumn || logicalIndex == PaneListingModel::dateColumn;
    // Room for the chevron: 10 for the picture and 2 for the gap before it.
    const int chevron = active ? 12 : 0;
    QRect textRect = rect.adjusted(4, 0, -4, 0);
    // Narrow columns shorten the title, not the chevron. In an active, trailing section from 0 to
    // 80, a title 30 wide gets 32 of the 72 available; it starts at 75 - 12 - 32 = 31 and the
    // chevron at 64, which ends inside the padding.
    const int textWidth =
        std::min(QFontMetrics(font).horizontalAdvance(title) + 2, textRect.width() - chevron);
    QRect titleRect(trailing ? textRect.right() - chevron - textWidth : textRect.left(), rect.top(),
                    textWidth, rect.height());
    // Aligned left even in trailing columns, because the rectangle itself has already been moved
    // to the right.
    painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(font).elidedText(title, Qt::ElideRight, textWidth));
    if (active) {
        const QIcon icon = SymbolIcons::icon(
            pane_.display().sortAscending() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        // Placed from the title's end and not from the column's, so it stays next to the text in
        // leading and trailing columns alike.
        icon.paint(painter, QRect(titleRect.right() + 2, rect.center().y() - 5, 10, 10));
    }
    // The divider under the row.
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

// -- Footer --

PaneStatusFooter::PaneStatusFooter(PaneModel &pane, QWidget *parent)
    : QWidget(parent), pane_(pane), layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(12, 4, 12, 4);
    layout_->setSpacing(12);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    // Set on the footer itself, from which the labels and buttons made in rebuild inherit it.
    setFont(caption);
    connect(&pane_, &PaneModel::changed, this, [this](PaneModel::Field field) {
        using F = PaneModel::Field;
        // The fields listed are those that rebuild reads, directly or through the visible entries;
        // others would rebuild the widgets for nothing.
        switch (field) {
        case F::content:
        case F::cursor:
        case F::showsHiddenFiles:
        case F::showsOnlyMarked:
        case F::filter:
        case F::isRemote:
            rebuild();
            break;
        default:
            break;
        }
    });
    // The free space, the walk's note, a measurement and the type-ahead text show in the footer too.
    connect(&pane_.folderWatch(), &PaneFolderWatch::changed, this, [this] { rebuild(); });
    connect(&pane_.flat(), &PaneFlatView::changed, this, [this](PaneFlatView::Field field) {
        if (field == PaneFlatView::Field::walkNote || field == PaneFlatView::Field::isWalking)
            rebuild();
    });
    connect(&pane_.sizes(), &PaneSizes::changed, this, [this](PaneSizes::Field field) {
        if (field == PaneSizes::Field::isMeasuring)
            rebuild();
    });
    connect(&pane_.typeAhead(), &PaneTypeAhead::changed, this, [this] { rebuild(); });
    // The connections only report changes, so the first content is built here.
    rebuild();
}

QStringList PaneStatusFooter::itemTexts() const
{
    QStringList texts;
    // Goes through the layout in the order shown. Stretches have no widget and busy bars no text,
    // so both are left out, while the magnifying glass is a label too and adds an empty text.
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget *widget = layout_->itemAt(i)->widget();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            texts << button->text();
    }
    return texts;
}

void PaneStatusFooter::rebuild()
{
    // Taking an item out of the layout leaves its widget a child of the footer, still on screen,
    // so the widget has to be deleted as well as the item.
    while (QLayoutItem *item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(palette()));
    const auto label = [&](const QString &text) {
        auto *made = new QLabel(text, this);
        made->setPalette(secondary);
        // Notes, names and typed text can contain characters that rich text would read as markup.
        made->setTextFormat(Qt::PlainText);
        layout_->addWidget(made);
        return made;
    };
    const auto stop = [&](auto action) {
        auto *button = new QPushButton(QStringLiteral("Stop"), this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
        connect(button, &QPushButton::clicked, this, action);
        layout_->addWidget(button);
    };
    const auto spinner = [&] {
        auto *busy = new QProgressBar(this);
        // An empty range makes the bar show ongoing work without a share done.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(32, 8);
        layout_->addWidget(busy);
    };

    const auto &visible = pane_.entries().visibleEntries().entries;
    const auto &content = pane_.entries().content();
    // Says nothing when all entries are visible. The test also keeps the unsigned subtraction from
    // wrapping: 12 entries of which 10 are visible report 2.
    if (content.kind == PaneContent::Kind::entries && visible.size() < content.entries.size()) {
        label(qt(notShownText(static_cast<std::int64_t>(content.entries.size() - visible.size()))))
            ->setToolTip(QStringLiteral("Hidden files, or entries the filter excludes"));
    }
    label(qt(totalsText(ListingTotals(visible), false)));
    // The free space is optional: until it is known for a remote pane, the item is left out.
    if (pane_.isRemote() && pane_.folderWatch().remoteFreeBytes())
        label(qt(byteCountText(*pane_.folderWatch().remoteFreeBytes()) + " free on the server"));
    // Each group is followed by a stretch, which spreads the groups over the width and pushes the
    // totals of the marked entries to the far end.
    layout_->addStretch();
    // The note can stay after the walk has ended; the busy bar and the Stop button go with the
    // walk alone.
    if (const auto &note = pane_.flat().walkNote()) {
        if (pane_.flat().isWalking())
            spinner();
        label(qt(*note));
        if (pane_.flat().isWalking())
            stop([this] { pane_.flat().stopWalk(); });
        layout_->addStretch();
    }
    if (pane_.sizes().isMeasuring()) {
        spinner();
        label(QStringLiteral("Measuring folders\u2026"));
        // Stops the running measurement and also records that automatic sizes are stopped, which
        // ending the measurement alone does not do here.
        stop([this] {
            pane_.sizes().stopMeasuring();
            pane_.sizes().setAutomaticSizesStopped(true);
        });
        layout_->addStretch();
    }
    if (!pane_.typeAhead().text().empty()) {
        const QString text = qt(pane_.typeAhead().text());
        const QColor searchColor =
            pane_.typeAhead().failed() ? QColor(0xE6, 0x7E, 0x00) : secondaryColor(palette());
        auto *glass = new QLabel(this);
        // Made for the screen's pixel ratio, so the picture stays sharp on a scaled display.
        glass->setPixmap(SymbolIcons::tinted(QStringLiteral("magnifyingglass"), QSize(12, 12),
                                             devicePixelRatioF(), searchColor));
        layout_->addWidget(glass);
        QLabel *search = label(pane_.typeAhead().failed() ? QStringLiteral("No name matches \u201c") + text +
                                                                QStringLiteral("\u201d")
                                                          : QStringLiteral("Search: ") + text);
        // The label helper gave the text the secondary colour; a search that failed gets the same
        // orange as the glass beside it.
        if (pane_.typeAhead().failed()) {
            QPalette orange = search->palette();
            orange.setColor(QPalette::WindowText, searchColor);
            search->setPalette(orange);
        }
        layout_->addStretch();
    }
    // Without marks there is no second total. It comes last, so its place at the end does not
    // depend on which groups stand before it.
    if (!pane_.selection().cursor().marks.empty())
        label(qt(totalsText(ListingTotals(pane_.selection().markedEntries()), true)));
}

} // namespace corvane
