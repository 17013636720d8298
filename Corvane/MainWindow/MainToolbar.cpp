#include "Corvane/MainWindow/MainToolbar.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Toolbar/ToolbarButtons.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/PathText.h"

#include <QEvent>
#include <QToolButton>

namespace corvane {

namespace {

// The copy button's name of the other pane is cut in the middle beyond this width; its help text has it
// whole.
constexpr int nameWidth = 260;

QString qtext(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QToolButton *labelledButton(const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace

MainToolbar::MainToolbar(Models models, QWidget *parent)
    : QToolBar(tr("Toolbar"), parent), commands_(models.commands), sides_(models.sides),
      updater_(models.updater)
{
    setObjectName(QStringLiteral("mainToolbar"));
    setMovable(false);
    setFloatable(false);
    // The toolbar is part of the window, not one the user hides from the window's context menu.
    toggleViewAction()->setVisible(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(18, 18));

    auto *space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QAction *spaceAction = addWidget(space);

    update_ = labelledButton(QStringLiteral("updateButton"));
    updateAction_ = addWidget(update_);
    // The check goes to the updater whose state the button shows, which a test may give apart from the
    // application's.
    connect(update_, &QToolButton::clicked, this, [this] { updater_.engine().checkForUpdates(); });

    copy_ = labelledButton(QStringLiteral("copyButton"));
    addWidget(copy_);
    connect(copy_, &QToolButton::clicked, this, [this] { commands_.perform(AppCommand::copy); });

    buttons_ = new ToolbarButtons(models.bar, models.commands, sides_, *this, spaceAction);

    connect(&updater_, &UpdaterModel::availableVersionChanged, this, &MainToolbar::showUpdate);
    connect(&updater_, &UpdaterModel::canCheckChanged, this, &MainToolbar::showUpdate);
    connect(&sides_, &PaneSides::changed, this, [this](PaneSides::Field field) {
        if (field == PaneSides::Field::focusedPaneIsLeft)
            followPanes();
    });
    for (PaneTabsModel *side : {&sides_.left(), &sides_.right()})
        connect(side, &PaneTabsModel::changed, this, &MainToolbar::followPanes);
    showUpdate();
    followPanes();
}

bool MainToolbar::showsUpdateButton() const
{
    return updateAction_->isVisible();
}

QString MainToolbar::otherPaneName(const PaneModel &pane)
{
    if (pane.isRemote())
        return QString::fromStdString(pane.remoteTitle().value_or(pane.title()));
    const std::string_view last = PathText::lastComponent(pane.location());
    return last.empty() ? QStringLiteral("/") : qtext(last);
}

void MainToolbar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The symbols are drawn in the palette's text colour.
        showUpdate();
        showCopy();
    }
}

void MainToolbar::showUpdate()
{
    const std::optional<std::string> &version = updater_.availableVersion();
    updateAction_->setVisible(version.has_value());
    if (!version)
        return;
    const QString shown = QString::fromStdString(*version);
    update_->setText(ToolbarButtons::literalText(tr("Update to %1").arg(shown)));
    update_->setToolTip(ToolbarButtons::plainToolTip(tr("Download and install Corvane %1").arg(shown)));
    // Prominent: filled with the accent colour, as the one thing that asks to be done; disabled, it keeps its
    // shape in the plain button colours.
    const QPalette colours = palette();
    const bool enabled = updater_.canCheck();
    const QColor fill = enabled ? colours.color(QPalette::Highlight) : colours.color(QPalette::Button);
    const QColor ink = enabled ? colours.color(QPalette::HighlightedText)
                               : colours.color(QPalette::Disabled, QPalette::ButtonText);
    update_->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; "
                                          "border-radius: 5px; padding: 2px 8px; }")
                               .arg(fill.name(), ink.name(), colours.color(QPalette::Mid).name()));
    update_->setIcon(
        SymbolIcons::tintedIcon(QStringLiteral("arrow.down.circle.fill"), ink, devicePixelRatioF()));
    update_->setEnabled(enabled);
}

void MainToolbar::showCopy()
{
    const PaneModel &other = sides_.otherPane();
    const QString name = otherPaneName(other);
    const QString shortName = copy_->fontMetrics().elidedText(name, Qt::ElideMiddle, nameWidth);
    const QString text = tr("Copy to %1").arg(shortName);
    copy_->setText(ToolbarButtons::literalText(text));
    copy_->setAccessibleName(tr("Copy to %1").arg(name));
    copy_->setToolTip(
        ToolbarButtons::plainToolTip(tr("Copy the selection into %1, at %2. The source is never removed.")
                                         .arg(name, QString::fromStdString(other.location()))));
    const QString arrow =
        sides_.focusedPaneIsLeft() ? QStringLiteral("arrow.right") : QStringLiteral("arrow.left");
    copy_->setIcon(
        SymbolIcons::tintedIcon(arrow, palette().color(QPalette::ButtonText), devicePixelRatioF()));
    copy_->setEnabled(sides_.focusedPane().selection().hasTargets());
}

void MainToolbar::followPanes()
{
    disconnect(focusedConnection_);
    disconnect(otherConnection_);
    // Any change of a pane may change its name, its folder or its targets; redrawing one button is cheap.
    focusedConnection_ = connect(&sides_.focusedPane(), &PaneModel::changed, this, &MainToolbar::showCopy);
    otherConnection_ = connect(&sides_.otherPane(), &PaneModel::changed, this, &MainToolbar::showCopy);
    showCopy();
}

} // namespace corvane
