#pragma once

// Draws one row of the batch-rename preview: the old name and the new name in equal shares of the row, each
// cut in the middle so its start and extension stay visible, an arrow between them, and, for a name that
// cannot be used, the warning symbol and the problem at the trailing end in orange. An unchanged new name is
// drawn in the secondary colour. GUI thread.

#include "Corvane/Widgets/PaddedRowDelegate.h"

namespace corvane {

class RenamePreviewDelegate final : public PaddedRowDelegate {
public:
    explicit RenamePreviewDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace corvane
