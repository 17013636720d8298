#pragma once

// How the entries of a pane's listing are painted in the brief and thumbnail layouts, and the one background
// every layout gives an entry: a rounded shape filled with the accent colour at a quarter opacity for a
// marked entry, the parent row under the cursor and the folder a drag hovers; outlined in the accent colour
// for the cursor while the pane is the focused one. Qt's own selection and focus look is never drawn.
// GUI thread only.

#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QPainter;

namespace corvane {

// What the listing area knows that the model does not: whether its pane is the focused one, and the name of
// the folder entry a drag hovers.
struct ListingHighlight {
    bool focused = false;
    std::optional<QString> dropTarget;
};

// The two flags of an entry's background, from its model roles (PaneListingModel) and the highlight.
struct EntryBackground {
    bool filled = false;
    bool outlined = false;

    static EntryBackground of(const QModelIndex &index, const ListingHighlight &highlight);
    bool operator==(const EntryBackground &) const = default;
};

// Paints a background into `shape` (in the painter's coordinates).
void paintEntryBackground(QPainter &painter, const QRectF &shape, const QPalette &palette,
                          EntryBackground background);

// One cell of the brief layout (icon and name on one line, 200 by 20) or of the thumbnail layout (the
// picture, or the icon while there is none, above the name on up to two lines).
class PaneCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Layout { brief, thumbnails };
    // The picture of the entry at a model index, or null while there is none.
    using PictureSource = std::function<const QPixmap *(const QModelIndex &)>;

    static constexpr int briefWidth = 200;
    static constexpr int briefHeight = 20;

    PaneCellDelegate(Layout layout, const ListingHighlight &highlight, QObject *parent = nullptr);

    // The side of a picture in the thumbnail layout, in points.
    void setThumbnailSize(int size) { thumbnailSize_ = size; }
    int thumbnailSize() const { return thumbnailSize_; }
    void setPictureSource(PictureSource source) { pictures_ = std::move(source); }

    // The cell's size: 200 by 20, or s + 32 by s + 50.
    QSize cellSize() const;
    // The lines of a name under a picture at most `width` wide: the whole name wrapped on up to two lines,
    // or, when it needs more, shortened in the middle to fit two.
    static QStringList captionLines(const QString &name, const QFont &font, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintBrief(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintThumbnail(QPainter &painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const;

    Layout layout_;
    const ListingHighlight &highlight_;
    int thumbnailSize_ = 80;
    PictureSource pictures_;
};

} // namespace corvane
