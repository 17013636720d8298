#pragma once

// The rows of the compare sheet's line view and how they are drawn: the left and the right line number (44
// pixels each, at the trailing edge, digits of equal width, in the tertiary colour), the marker (a space for
// an unchanged line, U+2212 in red for one only on the left, "+" in green for one only on the right) and the
// line in the monospaced callout font; removed rows on red and added rows on green, both at 12 %. Each row is
// spoken as "unchanged: ", "only on the left: " or "only on the right: " and its text. GUI thread only.

#include "Corvane/Widgets/PaddedRowDelegate.h"
#include "TransferCore/FileTools/FileComparison.h"

#include <QAbstractListModel>
#include <QColor>

#include <vector>

namespace corvane {

class CompareRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        changeRole = Qt::UserRole + 1, // a FileComparison::Row::Change as int
        leftNumberRole,                // the number as text, empty when absent
        rightNumberRole,
        markerRole,
        textRole, // the line as it is, also when empty
    };

    using QAbstractListModel::QAbstractListModel;

    void show(const std::vector<FileComparison::Row> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    static QString marker(FileComparison::Row::Change change);
    static QString spokenText(const FileComparison::Row &row);

private:
    std::vector<FileComparison::Row> rows_;
};

class CompareRowDelegate : public PaddedRowDelegate {
    Q_OBJECT
public:
    static constexpr int numberWidth = 44;
    static constexpr int markerWidth = 14;
    static constexpr int gap = 8;

    explicit CompareRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The colour of a removed (red) or added (green) row's marker; the row's fill is the same at 12 %.
    static QColor changeColor(FileComparison::Row::Change change, const QPalette &palette);
};

} // namespace corvane
