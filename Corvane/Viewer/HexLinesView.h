#pragma once

// The viewer's hex dump: one row per HexDump::Line of the window, drawn as three columns 12 apart (the
// offset as eight or more lower-case hexadecimal digits in a faint colour, the hex column, the text column in
// the secondary colour) in the monospaced callout font. Every row has the same height, so the list lays out
// only the rows in view: a full window is 16,384 rows. A row's display text is the whole line, which is what
// copying a row puts on the clipboard. GUI thread only.

#include "Corvane/Widgets/PaddedRowDelegate.h"
#include "TransferCore/FileTools/HexDump.h"

#include <QAbstractListModel>
#include <QListView>

#include <vector>

namespace corvane {

class HexLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The three columns of a row, as drawn.
    enum Role { offsetRole = Qt::UserRole + 1, hexRole, textRole };

    using QAbstractListModel::QAbstractListModel;

    // Shows `lines` in place of what was shown; the lines are copied.
    void show(const std::vector<HexDump::Line> &lines);

    // "%08llx": eight lower-case hexadecimal digits, zero-padded, more when needed.
    static QString offsetText(std::int64_t offset);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<HexDump::Line> lines_;
};

class HexLinesDelegate : public PaddedRowDelegate {
    Q_OBJECT
public:
    static constexpr int columnGap = 12;
    static constexpr int sidePadding = 4;

    explicit HexLinesDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The list of hex rows, with uniform row heights and its own delegate.
class HexLinesView : public QListView {
    Q_OBJECT
public:
    explicit HexLinesView(QWidget *parent = nullptr);

    HexLinesModel *lines() const { return lines_; }

private:
    HexLinesModel *lines_;
};

} // namespace corvane
