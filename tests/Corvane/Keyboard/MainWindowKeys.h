#pragma once

// Keys pressed in the real main window as a keyboard presses them, and the check that the keyboard is back in
// the focused pane.

#include "Corvane/App/AppModel.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Panes/TabbedPaneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace corvane::test {

// Presses `key` where a keyboard's press arrives: at the window that has the keyboard (else `window`'s), so
// that it passes the key-down monitor and the shortcut override as the window system's does.
inline void pressKey(QWidget &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *target = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window.windowHandle();
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

// Whether the keyboard is in the focused pane: no menu or dialog is up, the focus is in the focused side, and
// an arrow key pressed now moves that pane's cursor.
inline ::testing::AssertionResult keyboardInFocusedPane(MainWindow &window, AppModel &model)
{
    TabbedPaneView *side = model.sides().focusedPaneIsLeft() ? window.leftSide() : window.rightSide();
    (void)QTest::qWaitFor([&] {
        return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
               QApplication::focusWidget() && side->isAncestorOf(QApplication::focusWidget());
    });
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !side->isAncestorOf(focused))
        return ::testing::AssertionFailure()
               << "the keyboard is on " << (focused ? focused->metaObject()->className() : "nothing") << " "
               << (focused ? focused->accessibleName().toStdString() : "");
    PaneModel &pane = model.sides().focusedPane();
    const std::optional<std::string> before = pane.selection().cursor().name;
    pressKey(window, Qt::Key_Down);
    if (pane.selection().cursor().name == before)
        pressKey(window, Qt::Key_Up); // on the last row
    if (pane.selection().cursor().name == before)
        return ::testing::AssertionFailure() << "an arrow key did not move the pane's cursor";
    return ::testing::AssertionSuccess();
}

} // namespace corvane::test
