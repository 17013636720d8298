#pragma once

// The widgets of a pane's full list around PaneListingModel: the row delegate, the column header with its
// sort titles and width edges, and the status footer under the listing. GUI thread only.

#include "Corvane/Pane/PaneCellDelegate.h"
#include "Corvane/Pane/PaneModel.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <functional>

class QHBoxLayout;

namespace corvane {

class ColumnEdge;
class Preferences;

// Paints one cell of a row: the row's background (EntryBackground: marks and a hovering drag fill it, the
// cursor outlines it while the pane is focused) as one shape across the whole row, names shortened in the
// middle, the other columns in the secondary colour. Without a highlight the pane counts as focused.
//
// It also makes the field of a rename in place (InlineRenameEditor) in a name cell, through the factory its
// owner gives it, beside the cell's icon. The field keeps its own text and its own keys: the delegate never
// writes the model's name into it, never writes the field back into the model, and leaves Return, Escape,
// Tab and the loss of focus to the field.
class PaneRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Makes the rename field for a name cell, or null for none.
    using EditorFactory = std::function<QWidget *(QWidget *parent, const QModelIndex &index)>;

    // `highlight`, when given, must outlive the delegate.
    explicit PaneRowDelegate(QObject *parent = nullptr, const ListingHighlight *highlight = nullptr);

    void setEditorFactory(EditorFactory factory) { editorFactory_ = std::move(factory); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    const ListingHighlight *highlight_;
    EditorFactory editorFactory_;
};

// The column titles over a pane's full list. A click on a sortable title asks the pane to sort by it (the
// pane decides the order); the active title is semibold with a chevron for the direction. The Ext, Size and
// Date Modified titles carry a ColumnEdge at their leading side, bound to the shared width settings:
// dragging it towards the leading side widens the column and Name gives way. Qt's own section handles are
// off, since they would resize the column before the handle rather than after it.
class PaneHeaderView : public QHeaderView {
    Q_OBJECT
public:
    PaneHeaderView(PaneModel &pane, Preferences &preferences, QWidget *parent = nullptr);

    // The edge on the leading side of a column (extension, size or date), or null.
    ColumnEdge *edge(int column) const;

    static constexpr int attributesWidth = 76;
    static constexpr int edgeOffset = 6;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applySettings();
    void placeEdges();

    PaneModel &pane_;
    Preferences &preferences_;
    std::array<ColumnEdge *, 3> edges_{}; // extension, size, date
};

// The one-line footer under a pane's listing: entries not shown, totals, free space on a server, the walk
// and measuring progress with their Stop buttons, the type-ahead text and the totals of the marks. Rebuilt
// whenever a field it shows changes.
class PaneStatusFooter : public QWidget {
    Q_OBJECT
public:
    explicit PaneStatusFooter(PaneModel &pane, QWidget *parent = nullptr);

    // The texts of the items shown, from the leading edge (buttons included, progress indicators left out).
    QStringList itemTexts() const;

private:
    void rebuild();

    PaneModel &pane_;
    QHBoxLayout *layout_;
};

} // namespace corvane
