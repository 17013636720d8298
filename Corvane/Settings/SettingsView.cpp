/*
 * Builds the settings window from the models it is given: the constructor hands each tab the
 * references it needs, adds the tabs to one tab widget and then gives them their symbols. Tabs and
 * symbols are matched by index alone, so the order of the addTab calls and that of tabSymbols must
 * change together. The symbols are tinted in one fixed colour, which is why a palette change runs
 * tintSymbols again.
 */
#include "Corvane/Settings/SettingsView.h"

#include "Corvane/Keyboard/ShortcutRecorder.h"
#include "Corvane/Keyboard/ShortcutSettings.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Settings/DiagnosticsTab.h"
#include "Corvane/Settings/SettingsForms.h"
#include "Corvane/Settings/UpdatesTab.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Toolbar/ToolbarSettings.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/Diagnostics/Analytics.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The symbol of each tab, in the tabs' order.
const char *const tabSymbols[] = {"arrow.up.arrow.down", "sidebar.left", "keyboard",    "paintpalette",
                                  "square.grid.2x2",     "hand.raised",  "stethoscope", "arrow.down.circle"};

// The style's tabs with half their side padding: eight tabs with their symbols then fit the fixed
// width, all drawn as the style draws them.
class CompactTabStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it wraps, so it gets a fresh instance of the same
    // name; wrapping the application's own style would take that away from the application.
    CompactTabStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        // Integer division: a padding of 24 becomes 12, one of 9 becomes 4. Other metrics pass
        // unchanged.
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

} // namespace

SettingsView::SettingsView(SettingsModels models, ProfileDocument::Chooser chooser, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Settings"));
    // width and height are the class's constants here, 720 and 440, hiding QWidget's functions of
    // those names.
    setFixedSize(width, height);

    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(false);
    tabs_->setUsesScrollButtons(false);
    auto *compact = new CompactTabStyle;
    // setStyle does not take ownership, so the tab bar is made the parent and deletes the style
    // with itself.
    compact->setParent(tabs_->tabBar());
    tabs_->tabBar()->setStyle(compact);
    // The tabs are made without a parent: addTab gives them to the tab widget, and the layout
    // below gives that to the window.
    transfers_ = new TransfersTab(models.preferences);
    browser_ = new BrowserTab(models.preferences);
    keyboard_ = new ShortcutSettings(models.shortcuts);
    appearance_ = new AppearanceTab(models.preferences, models.styling);
    buttons_ = new ToolbarSettings(models.toolbar, models.panels);
    privacy_ = new PrivacyTab(models.preferences, models.analytics, models.modelServer);
    diagnostics_ = new DiagnosticsTab(models.diagnostics, std::move(chooser));
    updates_ = new UpdatesTab(models.updater);
    tabs_->addTab(transfers_, tr("Transfers"));
    tabs_->addTab(browser_, tr("Browser"));
    tabs_->addTab(keyboard_, tr("Keyboard"));
    tabs_->addTab(appearance_, tr("Appearance"));
    tabs_->addTab(buttons_, tr("Buttons"));
    tabs_->addTab(privacy_, tr("Privacy"));
    tabs_->addTab(diagnostics_, tr("Diagnostics"));
    tabs_->addTab(updates_, tr("Updates"));
    tabs_->setCurrentIndex(0);
    tintSymbols();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(tabs_);
}

void SettingsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintSymbols();
}

void SettingsView::tintSymbols()
{
    const QColor color = palette().color(QPalette::WindowText);
    // Both bounds count: a ninth tab would stay without a symbol instead of reading past the eight
    // in the table.
    for (int index = 0; index < tabs_->count() && index < static_cast<int>(std::size(tabSymbols)); ++index)
        tabs_->setTabIcon(index, SymbolIcons::tintedIcon(QString::fromLatin1(tabSymbols[index]), color,
                                                         devicePixelRatioF()));
}

} // namespace corvane
