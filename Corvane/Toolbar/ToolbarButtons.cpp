#include "Corvane/Toolbar/ToolbarButtons.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QAction>
#include <QToolBar>

namespace corvane {

ToolbarButtons::ToolbarButtons(const ToolbarModel &bar, CommandRegistry &commands, PaneSides &sides,
                               QToolBar &toolbar, QAction *before)
    : QObject(&toolbar), bar_(bar), commands_(commands), sides_(sides), toolbar_(toolbar), before_(before)
{
    connect(&bar_, &ToolbarModel::itemsChanged, this, &ToolbarButtons::showButtons);
    connect(&bar_, &ToolbarModel::visibleChanged, this, &ToolbarButtons::showButtons);
    showButtons();
}

void ToolbarButtons::run(const ToolbarItem &item)
{
    if (const auto *command = std::get_if<ToolbarItem::Command>(&item.action)) {
        commands_.perform(command->command);
        return;
    }
    // The pane reports its own failures; the press does not wait for it.
    sides_.focusedPane().navigation().navigate(std::get<ToolbarItem::Jump>(item.action).path);
}

QString ToolbarButtons::literalText(const QString &text)
{
    QString literal = text;
    return literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString ToolbarButtons::plainToolTip(const QString &text)
{
    // A help text that looks like markup is drawn as markup; escaped and marked as such, it shows as typed.
    return text.isEmpty() ? text : QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// The bar is small and changes only when the user edits it, so the buttons are made again on each change.
void ToolbarButtons::showButtons()
{
    for (QAction *action : actions_) {
        toolbar_.removeAction(action);
        action->deleteLater();
    }
    actions_.clear();
    if (!bar_.isShown())
        return;
    const QColor tint = toolbar_.palette().color(QPalette::ButtonText);
    for (const ToolbarItem &item : bar_.items()) {
        const QString tooltip = QString::fromStdString(item.tooltip);
        auto *action = new QAction(SymbolIcons::tintedIcon(QString::fromStdString(item.symbolName), tint,
                                                           toolbar_.devicePixelRatioF()),
                                   literalText(tooltip), this);
        action->setObjectName(QString::fromStdString(item.id.toString()));
        action->setToolTip(plainToolTip(tooltip));
        connect(action, &QAction::triggered, this, [this, item] { run(item); });
        toolbar_.insertAction(before_, action);
        if (QWidget *button = toolbar_.widgetForAction(action))
            button->setAccessibleName(tooltip);
        actions_.push_back(action);
    }
}

} // namespace corvane
