#pragma once

// Drags a row of an editor's list onto another row as a person would, with the list's own drag data and the
// events a drop delivers, then lets the list's queued move run.

#include "tests/Corvane/FutureWaits.h"

#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace corvane::test {

// Drops row `from` on the top half of row `onto` (before it).
inline void dropRowOnto(QListWidget &list, int from, int onto)
{
    std::unique_ptr<QMimeData> dragged(list.model()->mimeData({list.model()->index(from, 0)}));
    const QPoint point = list.visualItemRect(list.item(onto)).topLeft() + QPoint(5, 2);
    QDragEnterEvent enter(point, Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    QDragMoveEvent move(point, Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    QDropEvent drop(point, Qt::MoveAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    ASSERT_TRUE(test::postedWorkDelivered());
}

} // namespace corvane::test
