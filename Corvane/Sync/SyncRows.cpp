/*
 * Turns plan entries into rows, paints them and lets the user settle conflicts. SyncRowLooks maps
 * an entry to symbol, tone and description; SyncRowsModel looks the entry up on each data() call
 * and serves that look through roles; SyncRowDelegate reads only those roles. A decision travels
 * from the combo box through setModelData() and setData() into the SyncModel. Painting, hit
 * testing and editor placement all use choiceRect(), so the drawn choice and the real one share
 * one place. After a change of plan or mode, reload() has to run for views to follow.
 */
#include "Corvane/Sync/SyncRows.h"

#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace corvane {

namespace {

using Tone = SyncRowLook::Tone;
constexpr int verticalPadding = 3;
// Dynamic property set on the combo box once the user picks an item; setModelData() stores nothing
// without it.
constexpr const char *chosenProperty = "syncResolutionChosen";

const QColor blueColor{0, 122, 255};
const QColor redColor{255, 59, 48};

// Like the other free functions here, it uses SyncRowsModel::tr, so all these texts share one
// translation context.
QString sideWord(TwoWaySync::Side side)
{
    return side == TwoWaySync::Side::left ? SyncRowsModel::tr("left") : SyncRowsModel::tr("right");
}

// The deletedOn side is read only for changedAndDeleted. The last kind leaves the switch and takes
// the final return, so every path yields a text.
QString conflictDescription(const TwoWaySync::Conflict &conflict)
{
    using Kind = TwoWaySync::Conflict::Kind;
    switch (conflict.kind) {
    case Kind::changedAndDeleted:
        return conflict.deletedOn == TwoWaySync::Side::left
                   ? SyncRowsModel::tr("changed on the right, deleted on the left")
                   : SyncRowsModel::tr("changed on the left, deleted on the right");
    case Kind::differentOnBothSides:
        return SyncRowsModel::tr("differs, never compared before");
    case Kind::changedOnBothSides:
        break;
    }
    return SyncRowsModel::tr("changed on both sides");
}

} // namespace

namespace SyncRowLooks {

SyncRowLook of(const SyncPlan::Entry &entry)
{
    using Action = SyncPlan::Action;
    using Difference = DirectoryComparison::Difference;
    switch (entry.action) {
    case Action::create:
        return {QStringLiteral("plus.circle"), Tone::green, SyncRowsModel::tr("new")};
    case Action::createDirectory:
        return {QStringLiteral("folder.badge.plus"), Tone::green, SyncRowsModel::tr("new folder")};
    // Starts from the general word and narrows it when the comparison found a size or time
    // difference; any other difference keeps "changed".
    case Action::replace: {
        QString description = SyncRowsModel::tr("changed");
        if (entry.difference == Difference::differentSize)
            description = SyncRowsModel::tr("different size");
        else if (entry.difference == Difference::differentTime)
            description = SyncRowsModel::tr("same size, different time");
        return {QStringLiteral("arrow.triangle.2.circlepath"), Tone::blue, description};
    }
    case Action::skip:
        return {QStringLiteral("equal.circle"), Tone::secondary, SyncRowsModel::tr("same size and time"),
                true};
    case Action::removeFromDestination:
        break;
    }
    return {QStringLiteral("minus.circle"), Tone::orange, SyncRowsModel::tr("remove")};
}

// The meaning of action.side depends on the kind. For a copy it is the source, so left gives a
// right arrow and "to the right"; for a removal it is the side that loses the file; for a kept
// file it is the side where the file is already gone.
SyncRowLook of(const TwoWaySync::Entry &entry)
{
    using Kind = TwoWaySync::Action::Kind;
    const TwoWaySync::Action &action = entry.action;
    const bool fromLeft = action.side == TwoWaySync::Side::left;
    switch (action.kind) {
    case Kind::copy:
        return {fromLeft ? QStringLiteral("arrow.right.circle") : QStringLiteral("arrow.left.circle"),
                Tone::blue, fromLeft ? SyncRowsModel::tr("to the right") : SyncRowsModel::tr("to the left")};
    case Kind::remove:
        return {QStringLiteral("minus.circle"), Tone::orange,
                SyncRowsModel::tr("delete on the %1").arg(sideWord(action.side))};
    case Kind::keep:
        return {QStringLiteral("pause.circle"), Tone::secondary,
                SyncRowsModel::tr("deleted on the %1, kept").arg(sideWord(action.side)), true};
    case Kind::conflict:
        return {QStringLiteral("exclamationmark.triangle"), Tone::red, conflictDescription(action.conflict)};
    case Kind::adopt:
        return {QStringLiteral("equal.circle"), Tone::secondary, SyncRowsModel::tr("already alike"), true};
    case Kind::unchanged:
        break;
    }
    return {QStringLiteral("equal.circle"), Tone::secondary, SyncRowsModel::tr("unchanged"), true};
}

// Only the secondary tone is worked out from the palette passed in; the other tones ignore it.
QColor colour(SyncRowLook::Tone tone, const QPalette &palette)
{
    switch (tone) {
    case Tone::green:
        return PromptParts::successColor;
    case Tone::blue:
        return blueColor;
    case Tone::orange:
        return PromptParts::warningColor;
    case Tone::red:
        return redColor;
    case Tone::secondary:
        break;
    }
    return PromptParts::secondaryColor(palette);
}

QString choiceText(TwoWaySync::Resolution resolution)
{
    switch (resolution) {
    case TwoWaySync::Resolution::keepLeft:
        return SyncRowsModel::tr("Keep the left one");
    case TwoWaySync::Resolution::keepRight:
        return SyncRowsModel::tr("Keep the right one");
    case TwoWaySync::Resolution::skip:
        break;
    }
    return SyncRowsModel::tr("Leave both");
}

} // namespace SyncRowLooks

SyncRowsModel::SyncRowsModel(SyncModel &model, QObject *parent) : QAbstractListModel(parent), model_(model)
{
    shown_ = model_.mode();
}

// shown_ is a copy of the mode, so a mode switch in the SyncModel does not change which plan the
// rows come from until this runs. Changing it between begin and end of the reset makes views drop
// their old indexes and ask for the row count again.
void SyncRowsModel::reload()
{
    beginResetModel();
    shown_ = model_.mode();
    endResetModel();
}

int SyncRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    if (parent.isValid())
        return 0;
    return static_cast<int>(shown_ == SyncModel::Mode::oneWay ? model_.found().plan.size()
                                                              : model_.found().bothWaysPlan.size());
}

Qt::ItemFlags SyncRowsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Without this flag the view refuses to open an editor, so only conflict rows can be edited.
    if (index.isValid() && data(index, conflictRole).toBool())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant SyncRowsModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the plan as it is now. If a plan of 5 entries shrinks to 3, an
    // old index for row 4 gets an empty value instead of reading past the end.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const bool oneWay = shown_ == SyncModel::Mode::oneWay;
    const std::string &path =
        oneWay ? model_.found().plan[row].relativePath : model_.found().bothWaysPlan[row].relativePath;
    const bool conflict =
        !oneWay && model_.found().bothWaysPlan[row].action.kind == TwoWaySync::Action::Kind::conflict;
    // Conflict state, path and resolution are answered before the look is built, so these lookups
    // skip making its texts.
    if (role == conflictRole)
        return conflict;
    if (role == Qt::DisplayRole)
        return QString::fromStdString(path);
    if (role == resolutionRole) {
        if (!conflict)
            return {};
        const auto found = model_.resolutions().find(path);
        // A path missing from the resolutions is undecided and reads as skip, which shows as
        // "Leave both".
        return static_cast<int>(found == model_.resolutions().end() ? TwoWaySync::Resolution::skip
                                                                    : found->second);
    }
    const SyncRowLook look = oneWay ? SyncRowLooks::of(model_.found().plan[row])
                                    : SyncRowLooks::of(model_.found().bothWaysPlan[row]);
    switch (role) {
    case Qt::AccessibleTextRole:
        return tr("%1, %2").arg(QString::fromStdString(path), look.description);
    case symbolRole:
        return look.symbol;
    case toneRole:
        return static_cast<int>(look.tone);
    case descriptionRole:
        return look.description;
    case secondaryPathRole:
        return look.pathIsSecondary;
    case choiceLabelRole:
        return conflict ? tr("%1: %2").arg(QString::fromStdString(path), look.description) : QVariant();
    default:
        return {};
    }
}

bool SyncRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // A true conflictRole also proves that the index is valid, the row is in range and the two-way
    // plan is shown, so the entry can be fetched below without further checks.
    if (role != resolutionRole || !data(index, conflictRole).toBool())
        return false;
    const auto resolution = static_cast<TwoWaySync::Resolution>(value.toInt());
    // "Leave both" is stored too: a decision made, which still counts as undecided.
    model_.setResolution(model_.found().bothWaysPlan[static_cast<std::size_t>(index.row())].relativePath,
                         resolution);
    // Only the resolution is reported as changed, since symbol, tone and description do not depend
    // on it.
    emit dataChanged(index, index, {resolutionRole});
    return true;
}

QSize SyncRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // One height for every row, tall enough for the choice's pop-up button.
    static const int comboHeight = [] {
        // Measured once, on the first call, with a throwaway combo box that is never shown.
        QComboBox probe;
        probe.addItem(SyncRowLooks::choiceText(TwoWaySync::Resolution::keepRight));
        return probe.sizeHint().height();
    }();
    const int text = option.fontMetrics.height() + 2 * verticalPadding;
    // The largest need wins. With a font height of 17 and a combo height of 24, the candidates are
    // 23, 22 and 26, so the row is 26 high. The extra 2 are the pixel above and below that
    // choiceRect() leaves free.
    return {option.rect.width(), std::max({text, symbolSide + 2 * verticalPadding, comboHeight + 2})};
}

// Works from the trailing end inwards, using the description's width. For a row at x 0, 400 wide,
// with a description of 60, area.right() is 391 and right is 323, so the choice covers x 174 to
// 323. The description starts at 332, which leaves 8 pixels between them. QRect::right() is the
// last pixel inside, hence the + 1.
QRect SyncRowDelegate::choiceRect(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QFontMetrics caption(PromptParts::font(PromptParts::TextStyle::caption));
    const int descriptionWidth =
        caption.horizontalAdvance(index.data(SyncRowsModel::descriptionRole).toString());
    const QRect area = option.rect.adjusted(spacing, 0, -spacing, 0);
    const int right = area.right() - descriptionWidth - spacing;
    return {right - choiceWidth + 1, area.top() + 1, choiceWidth, area.height() - 2};
}

void SyncRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const QPalette &palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const auto tone = static_cast<SyncRowLook::Tone>(index.data(SyncRowsModel::toneRole).toInt());
    const bool conflict = index.data(SyncRowsModel::conflictRole).toBool();
    painter->save();
    if (selected)
        painter->fillRect(option.rect, palette.color(QPalette::Highlight));
    // On a selected row the path, description and symbol all take the highlighted text colour, and
    // the tone is dropped.
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary : PromptParts::secondaryColor(palette);

    const QRect area = option.rect.adjusted(spacing, 0, -spacing, 0);
    // The + 1 makes up for center() rounding down: in a row 26 high the centre is 12, the symbol
    // starts at 5, and 5 pixels stay free above and below.
    const QRect symbol(area.left(), area.center().y() - symbolSide / 2 + 1, symbolSide, symbolSide);
    // The pixmap is requested at the device's pixel ratio so that it stays sharp on high-density
    // screens.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(symbol,
                        SymbolIcons::tinted(index.data(SyncRowsModel::symbolRole).toString(), symbol.size(),
                                            ratio, selected ? primary : SyncRowLooks::colour(tone, palette)));

    const QFont caption = PromptParts::font(PromptParts::TextStyle::caption);
    const QString description = index.data(SyncRowsModel::descriptionRole).toString();
    // Must be measured in the same caption font as in choiceRect(), or the description and the
    // choice would overlap or drift apart.
    const int descriptionWidth = QFontMetrics(caption).horizontalAdvance(description);
    const QRect descriptionRect(area.right() - descriptionWidth + 1, area.top(), descriptionWidth,
                                area.height());
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(descriptionRect, Qt::AlignRight | Qt::AlignVCenter, description);

    int pathRight = descriptionRect.left() - spacing;
    if (conflict) {
        const QRect choice = choiceRect(option, index);
        pathRight = choice.left() - spacing;
        painter->setFont(option.font);
        QStyleOptionComboBox box;
        // Copies the view's own rectangle and state along with palette and font metrics, so it has
        // to run before both are replaced for this row.
        box.initFrom(option.widget);
        box.rect = choice;
        box.state = QStyle::State_Enabled | QStyle::State_Active;
        box.currentText = SyncRowLooks::choiceText(
            static_cast<TwoWaySync::Resolution>(index.data(SyncRowsModel::resolutionRole).toInt()));
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        // The complex control draws only the frame and arrow; the label call after it puts the
        // current text on top.
        style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, option.widget);
        style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, option.widget);
    }

    // Takes what is left between symbol and choice, or symbol and description. In the 400 wide
    // example the symbol ends at 23 and pathRight is 166, so the path starts at 32 and is 135
    // wide.
    const QRect pathRect(symbol.right() + 1 + spacing, area.top(), pathRight - symbol.right() - spacing,
                         area.height());
    painter->setFont(option.font);
    painter->setPen(index.data(SyncRowsModel::secondaryPathRole).toBool() ? secondary : primary);
    painter->drawText(pathRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                    pathRect.width()));
    painter->restore();
}

bool SyncRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // A press on the drawn choice opens the real one.
    if (event->type() == QEvent::MouseButtonPress && index.data(SyncRowsModel::conflictRole).toBool()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // The style option carries the view as a const widget, but opening an editor changes the
        // view.
        auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
        if (view && press->button() == Qt::LeftButton &&
            choiceRect(option, index).contains(press->position().toPoint())) {
            view->setCurrentIndex(index);
            // An explicit edit() call works whatever edit triggers the view has, and leads to
            // createEditor().
            view->edit(index);
            // Reports the press as handled, so the base class does not see it.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QWidget *SyncRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                       const QModelIndex &index) const
{
    if (!index.data(SyncRowsModel::conflictRole).toBool())
        return nullptr;
    auto *choice = new QComboBox(parent);
    // Each item carries its resolution as data, so reading and writing go by value and do not
    // depend on the item's position.
    for (const TwoWaySync::Resolution resolution : SyncRowLooks::choices)
        choice->addItem(SyncRowLooks::choiceText(resolution), static_cast<int>(resolution));
    choice->setAccessibleName(index.data(SyncRowsModel::choiceLabelRole).toString());
    // Every choice is stored at once, the one already shown included, and the pop-up goes.
    connect(choice, &QComboBox::activated, this, [this, choice] {
        // Has to be set before commitData, which makes the view call setModelData(), where the
        // property is tested. Closing comes last because it gives up the editor whose value is
        // being stored.
        choice->setProperty(chosenProperty, true);
        auto *self = const_cast<SyncRowDelegate *>(this);
        emit self->commitData(choice);
        emit self->closeEditor(choice);
    });
    // A QPointer, so openChoice() returns null again once the view has deleted the combo box.
    open_ = choice;
    // Waits for the event loop, because the view fills and places the editor only after this
    // method returns. With the combo box as context, the call is dropped if the box is deleted
    // first.
    QTimer::singleShot(0, choice, [choice] { choice->showPopup(); });
    return choice;
}

void SyncRowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *choice = static_cast<QComboBox *>(editor);
    // Selects by stored value, so an undecided conflict opens on "Leave both".
    choice->setCurrentIndex(choice->findData(index.data(SyncRowsModel::resolutionRole).toInt()));
}

void SyncRowDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // A pop-up dismissed without a choice (the focus went elsewhere) stores nothing.
    if (editor->property(chosenProperty).toBool())
        model->setData(index, static_cast<QComboBox *>(editor)->currentData(), SyncRowsModel::resolutionRole);
}

void SyncRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // Covers the drawn choice exactly, so the real combo box appears in its place.
    editor->setGeometry(choiceRect(option, index));
}

} // namespace corvane
