/*
 * Builds one list row per volume and hands the volume picked to the opener passed in. The rows are
 * made once in the constructor, in the order of volumes_, so a row number is also an index into
 * volumes_. The "Go" button goes through selection() and a lookup by id, a double click goes by
 * row number, and both end in openVolume(), which lets a single call through. showSelection() runs
 * after each change of selection to keep the button and the label colours in step with it.
 */
#include "Corvane/Volumes/DrivesSheet.h"

#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/FileIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace corvane {

namespace {

constexpr int rowHeight = 28;
constexpr auto idRole = Qt::UserRole;
// Dynamic property set on each label by rowLabel() and read back in showSelection(), where it
// decides which labels are drawn in the paler colour.
constexpr const char *secondaryProperty = "secondary";

QLabel *rowLabel(const QString &text, QWidget *parent, bool secondary, double sizeFactor = 1.0)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(secondaryProperty, secondary);
    if (sizeFactor != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * sizeFactor);
        label->setFont(font);
    }
    return label;
}

} // namespace

DrivesSheet::DrivesSheet(std::vector<Volume> volumes, std::optional<std::string> current, Open open,
                         QWidget *parent)
    : SheetFrame(tr("Volumes"), tr("Go"), parent), volumes_(std::move(volumes)), open_(std::move(open))
{
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(380, 200);
    list_->setAccessibleName(tr("Volumes"));
    for (const Volume &volume : volumes_) {
        auto *item = new QListWidgetItem(list_);
        item->setData(idRole, QString::fromStdString(volume.id));
        // The item has no display text to take a height from, so the hint sets it; the width of 0
        // leaves the row to the list's own width.
        item->setSizeHint(QSize(0, rowHeight));
        // The row draws over the item; the item under it takes the clicks, empty space included.
        auto *row = new QWidget(list_);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 0, 8, 0);
        layout->setSpacing(6);
        auto *icon = new VolumeIcon(QString::fromStdString(volume.path), row);
        icon->setFixedSize(18, 18);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        // A long name gives way in its middle, so that the mark and the free space stay whole.
        auto *name = new ElidedLabel(Qt::ElideMiddle, row);
        name->setFullText(QString::fromStdString(volume.name));
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        layout->addWidget(name, 0, Qt::AlignVCenter);
        QString spoken = QString::fromStdString(volume.name);
        // The match is by name, not by id, so two mounted volumes of the same name are both marked
        // "here".
        if (current && *current == volume.name) {
            layout->addWidget(rowLabel(tr("here"), row, true, 0.85), 0, Qt::AlignVCenter);
            spoken += QStringLiteral(", ") + tr("here");
        }
        layout->addStretch(1);
        if (const auto free = VolumesModel::freeSpaceText(volume)) {
            const QString text = tr("%1 free").arg(*free);
            layout->addWidget(rowLabel(text, row, true), 0, Qt::AlignVCenter);
            spoken += QStringLiteral(", ") + text;
        }
        // The labels lie in a separate widget, so the item itself carries the spoken text, put
        // together from the same parts: the name, then "here", then the free space.
        item->setData(Qt::AccessibleTextRole, spoken);
        list_->setItemWidget(item, row);
    }
    addRow(list_);

    // The first volume of the current name, else the first volume.
    const auto here = std::find_if(volumes_.begin(), volumes_.end(),
                                   [&](const Volume &volume) { return current && volume.name == *current; });
    // With the match at index 2, row 2 is chosen; with no match, row 0. An empty list keeps no
    // choice, and showSelection() then disables "Go".
    if (!volumes_.empty())
        list_->setCurrentRow(here == volumes_.end() ? 0 : static_cast<int>(here - volumes_.begin()));

    // Connected after the first row has been chosen, so that choice does not reach showSelection()
    // through the signal; the call at the end of the constructor covers it.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { showSelection(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Takes the row that was clicked rather than the selection. The bounds check guards the
        // index into volumes_.
        const int row = list_->row(item);
        if (row >= 0 && row < static_cast<int>(volumes_.size()))
            openVolume(volumes_[static_cast<std::size_t>(row)]);
    });
    connect(confirmButton(), &QPushButton::clicked, this, [this] { openSelection(); });
    list_->setFocus();
    showSelection();
}

std::optional<std::string> DrivesSheet::selection() const
{
    const QList<QListWidgetItem *> chosen = list_->selectedItems();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.front()->data(idRole).toString().toStdString();
}

QStringList DrivesSheet::rowTexts(int row) const
{
    QStringList texts;
    if (QWidget *shown = list_->itemWidget(list_->item(row)))
        for (const QLabel *label : shown->findChildren<QLabel *>()) {
            // An elided label may be showing a shortened name, so its full text is taken instead.
            const auto *elided = dynamic_cast<const ElidedLabel *>(label);
            texts << (elided ? elided->fullText() : label->text());
        }
    return texts;
}

void DrivesSheet::openSelection()
{
    const auto chosen = selection();
    if (!chosen)
        return;
    const auto volume = std::find_if(volumes_.begin(), volumes_.end(),
                                     [&](const Volume &candidate) { return candidate.id == *chosen; });
    if (volume != volumes_.end())
        openVolume(*volume);
}

void DrivesSheet::openVolume(const Volume &volume)
{
    // Never reset, so a second double click or a click on "Go" after the first opening does
    // nothing. It is set before open_ runs, which also stops a call that comes back in from inside
    // the opener.
    if (opened_)
        return;
    opened_ = true;
    open_(volume);
    accept();
}

void DrivesSheet::showSelection()
{
    // selection() is empty when no row is chosen, so "Go" cannot be pressed without a volume.
    confirmButton()->setEnabled(selection().has_value());
    // The labels take the selection's text colours, as the list's own texts would.
    const QPalette base = list_->palette();
    for (int row = 0; row < list_->count(); ++row) {
        QWidget *shown = list_->itemWidget(list_->item(row));
        if (!shown)
            continue;
        const bool selected = list_->item(row)->isSelected();
        for (QLabel *label : shown->findChildren<QLabel *>()) {
            QPalette palette = label->palette();
            QColor color = base.color(selected ? QPalette::HighlightedText : QPalette::Text);
            // On a selected row, secondary labels use the same highlighted colour as the name; on
            // other rows they use the placeholder colour.
            if (label->property(secondaryProperty).toBool())
                color = selected ? color : base.color(QPalette::PlaceholderText);
            palette.setColor(QPalette::WindowText, color);
            label->setPalette(palette);
        }
    }
}

} // namespace corvane
