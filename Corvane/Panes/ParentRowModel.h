#pragma once

// The rows of a pane's full list: the ".." row of the enclosing folder first while the pane can go up, then
// the rows of the pane's PaneListingModel as they are. The parent row is under the cursor exactly when the
// pane's cursor is on it (isOnParentRow), and is then both filled and framed as a marked cursor row is.
// GUI thread only.

#include <QAbstractTableModel>

namespace corvane {

class PaneListingModel;
class PaneModel;

class ParentRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `entries` must outlive this model.
    explicit ParentRowModel(PaneListingModel &entries, QObject *parent = nullptr);

    bool hasParentRow() const { return hasParentRow_; }
    // The row of `entries` that a row of this model shows, or -1 for the parent row.
    int entryRow(int row) const { return row - (hasParentRow_ ? 1 : 0); }
    // The row of this model that shows a row of `entries`.
    int row(int entryRow) const { return entryRow + (hasParentRow_ ? 1 : 0); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void paneChanged();
    QVariant parentRowData(int column, int role) const;

    PaneListingModel &entries_;
    PaneModel &pane_;
    bool hasParentRow_ = false;
    bool resetting_ = false;
};

} // namespace corvane
