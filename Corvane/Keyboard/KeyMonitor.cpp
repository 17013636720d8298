#include "Corvane/Keyboard/KeyMonitor.h"

#include "Corvane/Commands/CommandOrigin.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Keyboard/CommandKeys.h"
#include "Corvane/Keyboard/KeyNames.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Shared/WindowRequests.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <array>
#include <string_view>

namespace corvane {

namespace {

// The widget of `window` that has the keyboard: the one that would have the focus were the window active,
// else the window itself. Qt hands both the ShortcutOverride and the key press to it.
QWidget &keyboardWidget(QWidget &window)
{
    QWidget *focused = window.focusWidget();
    return focused ? *focused : window;
}

// Where the monitor looks at a key of the main window: at the main window's native window, where a key
// press arrives first, or at the widget that has the keyboard (where a ShortcutOverride arrives, and a key
// press sent to the widget directly). The stops of a key travelling up to the parents are not looked at.
QWidget *keyTarget(const QObject &receiver, QWidget &mainWindow)
{
    QWidget &target = keyboardWidget(mainWindow);
    if (receiver.isWindowType())
        return &receiver == mainWindow.windowHandle() ? &target : nullptr;
    return &receiver == &target ? &target : nullptr;
}

bool hasModalDialogOn(const QWidget &mainWindow)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&mainWindow](const QWidget *window) {
        if (window == &mainWindow || !window->isVisible())
            return false;
        switch (window->windowModality()) {
        case Qt::ApplicationModal:
            return true;
        case Qt::WindowModal:
            return window->parentWidget() && window->parentWidget()->window() == &mainWindow;
        case Qt::NonModal:
            return false;
        }
        return false;
    });
}

bool isTextWidget(const QWidget &widget)
{
    if (qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QTextEdit *>(&widget) ||
        qobject_cast<const QPlainTextEdit *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(&widget);
    return combo && combo->isEditable();
}

// Whether `widget` or a widget around it in its window carries out the standard edit actions.
bool takesStandardEditActions(const QWidget &widget)
{
    for (const QWidget *around = &widget; around;
         around = around->isWindow() ? nullptr : around->parentWidget()) {
        if (around->property(standardEditActionsProperty).toBool())
            return true;
    }
    return false;
}

bool isStandardEditKey(std::string_view name)
{
    static constexpr std::array<std::string_view, 4> keys{"c", "x", "v", "a"};
    return std::find(keys.begin(), keys.end(), name) != keys.end();
}

} // namespace

KeyMonitor::KeyMonitor(CommandRegistry &commands, const ShortcutsModel &shortcuts,
                       const WindowRequests &requests)
    : commands_(commands), shortcuts_(shortcuts), requests_(requests)
{}

std::optional<AppCommand> KeyMonitor::commandForKeyDown(const QObject &receiver, const QKeyEvent &event) const
{
    QWidget *mainWindow = requests_.mainWindow();
    if (!mainWindow)
        return std::nullopt;
    QWidget *target = keyTarget(receiver, *mainWindow);
    if (!target || hasModalDialogOn(*mainWindow) || isTextWidget(*target))
        return std::nullopt;
    const std::optional<KeyPress> press = KeyNames::keyPress(event);
    if (!press)
        return std::nullopt;
    const std::string name = press->keyName();
    if (!CommandKeys::isCommandKey(name, press->modifiers))
        return std::nullopt;
    if (press->modifiers.contains(KeyModifier::command) && isStandardEditKey(name) &&
        takesStandardEditActions(*target))
        return std::nullopt;
    return shortcuts_.command(name, press->modifiers);
}

bool KeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    const std::optional<AppCommand> command = commandForKeyDown(*watched, static_cast<QKeyEvent &>(*event));
    if (!command)
        return false;
    // Accepting the override keeps the shortcuts off the key; the key press that follows runs the command.
    event->accept();
    if (type == QEvent::KeyPress) {
        const CommandOriginScope byKey(CommandOrigin::key);
        commands_.perform(*command);
    }
    return true;
}

} // namespace corvane
