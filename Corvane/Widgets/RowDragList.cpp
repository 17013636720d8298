/*
 * Shows one widget per identifier in a list whose rows can be dragged to a new place. A drag
 * carries row numbers and identifiers as text under the list's own MIME type; a drop turns them
 * into offsets in the current model and passes these with a destination to the move callback. The
 * list does not reorder its own items: the order on screen changes when showRows is called with
 * the new one.
 */
#include "Corvane/Widgets/RowDragList.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>

#include <algorithm>

namespace corvane {

RowDragList::RowDragList(const QString &mimeType, std::function<std::vector<Uuid>()> ids,
                         std::function<void(std::vector<int>, int)> move, QWidget *parent)
    : QListWidget(parent), mimeType_(mimeType), ids_(std::move(ids)), move_(std::move(move))
{
    // Not InternalMove: that mode moves the items itself and takes drops from this very list only, while
    // here the model moves the elements, and a drop is recognised by what it carries.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSpacing(2);
}

std::optional<Uuid> RowDragList::itemId(const QListWidgetItem &item)
{
    return Uuid::parse(item.data(idRole).toString().toStdString());
}

void RowDragList::showRows(const std::vector<Uuid> &ids, const std::function<QWidget *(std::size_t)> &make,
                           const std::function<void(QWidget *, std::size_t)> &update)
{
    bool same = count() == static_cast<int>(ids.size());
    for (int i = 0; same && i < count(); ++i)
        same = itemId(*item(i)) == ids[static_cast<std::size_t>(i)];
    // Same identifiers in the same order: the row widgets are updated in place and keep their
    // focus, whereas the rebuild below destroys them.
    if (same) {
        for (int i = 0; i < count(); ++i)
            update(itemWidget(item(i)), static_cast<std::size_t>(i));
        return;
    }
    clear();
    for (std::size_t index = 0; index < ids.size(); ++index) {
        auto *entry = new QListWidgetItem(this);
        entry->setData(idRole, QString::fromStdString(ids[index].toString()));
        // Rows lack the drop flag, so the view offers the places between them and not the rows
        // themselves.
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        QWidget *row = make(index);
        // The view does not measure an item's widget, so the height is given here.
        entry->setSizeHint(row->sizeHint());
        setItemWidget(entry, row);
    }
}

QWidget *RowDragList::makeRow(QHBoxLayout *&line, const char *symbolName)
{
    auto *row = new QWidget;
    line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(8);
    auto *symbol = new QLabel;
    symbol->setObjectName(QString::fromLatin1(symbolName));
    symbol->setFixedWidth(20);
    symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(symbol);
    return row;
}

void RowDragList::setFieldText(QLineEdit *field, const QString &text)
{
    // setText moves the cursor to the end and clears the undo history, so an unchanged text is
    // left alone.
    if (field->text() == text)
        return;
    field->setText(text);
    // Brings the start of a long text into view.
    if (!field->hasFocus())
        field->setCursorPosition(0);
}

QStringList RowDragList::mimeTypes() const
{
    return {mimeType_};
}

QMimeData *RowDragList::mimeData(const QList<QListWidgetItem *> &items) const
{
    // "<row> <identifier>" per line: the row tells repeated identifiers apart.
    QStringList lines;
    for (const QListWidgetItem *item : items)
        lines.append(QString::number(row(item)) + QLatin1Char(' ') + item->data(idRole).toString());
    auto *data = new QMimeData;
    data->setData(mimeType_, lines.join(QLatin1Char('\n')).toUtf8());
    return data;
}

void RowDragList::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(mimeType_)) {
        event->ignore();
        return;
    }
    std::vector<int> offsets;
    const std::vector<Uuid> ids = ids_();
    for (const QByteArray &line : event->mimeData()->data(mimeType_).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        const std::optional<Uuid> id = Uuid::parse(parts.value(1).toStdString());
        if (!id)
            continue;
        bool isNumber = false;
        const int row = parts.value(0).toInt(&isNumber);
        // The carried row is used while it still holds that identifier. With A, B, A, dragging the
        // last row sends "2 A" and gives 2, where a search would give 0.
        if (isNumber && row >= 0 && row < static_cast<int>(ids.size()) &&
            ids[static_cast<std::size_t>(row)] == *id) {
            offsets.push_back(row);
            continue;
        }
        // The model changed during the drag: the element is found by its identifier.
        const auto found = std::find(ids.begin(), ids.end(), *id);
        if (found != ids.end())
            offsets.push_back(static_cast<int>(found - ids.begin()));
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex under = indexAt(point);
    int destination = count();
    // An insertion index counted with the dragged rows still in place: the upper half of row 1
    // gives 1, the lower half 2, and a point on no row leaves the row count.
    if (under.isValid())
        destination = point.y() > visualRect(under).center().y() ? under.row() + 1 : under.row();
    // The drop is reported as ignored so that the drag's source removes nothing, and the move waits until
    // the drag has ended.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (offsets.empty())
        return;
    // The call is bound to the list, so it is dropped if the list is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, offsets, destination] { move_(offsets, destination); }, Qt::QueuedConnection);
}

} // namespace corvane
