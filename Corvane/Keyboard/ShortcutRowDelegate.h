#pragma once

// Draws the rows of the shortcut list (ShortcutListModel) and makes their buttons work: a group's name as a
// section heading; a command's title; its key button, a bordered push button 150 wide at the trailing end of
// the key column, labelled with the model's key text; and its unbind button, the "xmark.circle" symbol
// without a border. A click (press and release on the same button) emits the button's signal. A cell that
// shows a widget of its own (the key recorder) gets no button drawn under it. GUI thread only.

#include "TransferCore/Commands/AppCommand.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace corvane {

class ShortcutRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int keyButtonWidth = 150;
    static constexpr int keyButtonHeight = 22;
    // The key column: the button and the space before it.
    static constexpr int keyColumnWidth = keyButtonWidth + 8;
    static constexpr int unbindColumnWidth = 30;

    explicit ShortcutRowDelegate(QAbstractItemView &view);

    // Where a cell's button lies, for a cell of the key or the unbind column.
    static QRect keyButtonRect(const QRect &cell);
    static QRect unbindButtonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void keyButtonClicked(corvane::AppCommand command);
    void unbindClicked(corvane::AppCommand command);

private:
    void paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintKeyButton(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const;
    void paintUnbindButton(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const;

    QAbstractItemView &view_;
    // The button held down, while one is.
    QPersistentModelIndex pressed_;
};

} // namespace corvane
