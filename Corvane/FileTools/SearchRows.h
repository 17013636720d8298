#pragma once

// The rows of the find-files sheet's list, one per file found, and how they are drawn: the file's icon at 16
// by 16, its path below the searched folder (losing its middle when it does not fit) and, at the trailing
// edge, its size as a byte count in the caption size and the secondary colour, "—" when the listing gave
// none. Each row is spoken as one text: the path, then the size. GUI thread only.
//
// The list follows the model's results as they grow: rows found since the last look are inserted, anything
// else (a new search) resets the list. Icons are the generic ones of each file's kind and name; on this
// computer they give way to the icon of what is at the file's path, looked up off the GUI thread as rows are
// first drawn.

#include "Corvane/Widgets/PaddedRowDelegate.h"
#include "TransferCore/TreeWalk.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QSet>

#include <vector>

namespace corvane {

class SearchRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        sizeRole = Qt::UserRole + 1, // the size's text
        pathRole,                    // the full path
    };

    using QAbstractListModel::QAbstractListModel;

    // Shows `results`; `local` when their paths are on this computer.
    void follow(const std::vector<TreeWalk::Found> &results, bool local);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "—" without a size, else the byte count.
    static QString sizeText(const std::optional<std::int64_t> &size);

private:
    struct Row {
        QString relativePath;
        QString path;
        QString size;
        QIcon icon;
    };
    void fetchIcon(int row) const;

    std::vector<Row> rows_;
    bool local_ = false;
    // The local paths whose icons have been asked for, and the icons found for them by name list.
    mutable QSet<QString> asked_;
    mutable QHash<QString, QIcon> themed_;
};

class SearchRowDelegate : public PaddedRowDelegate {
    Q_OBJECT
public:
    explicit SearchRowDelegate(QObject *parent = nullptr);

    static constexpr int iconSide = 16;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace corvane
