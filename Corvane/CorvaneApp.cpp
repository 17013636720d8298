/*
 * Builds the application's objects in dependency order and joins them by signals: the main
 * window's first showing starts the model, the window's content asks for terminal windows, and the
 * model's settings request opens the settings window. The tray choice decides whether closing the
 * last window ends the process; without a tray the constructor returns early and makes no icon or
 * menu.
 */
#include "Corvane/CorvaneApp.h"

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/MainWindow/ContentView.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Preferences/SettingsRequest.h"
#include "Corvane/Settings/SettingsView.h"
#include "Corvane/Terminal/TerminalWindows.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace corvane {

CorvaneApp::Tray CorvaneApp::systemTray()
{
    return QSystemTrayIcon::isSystemTrayAvailable() ? Tray::available : Tray::missing;
}

CorvaneApp::CorvaneApp(Tray tray, QObject *parent)
    : QObject(parent), model_(std::make_unique<AppModel>()),
      window_(std::make_unique<MainWindow>(mainWindowModels(*model_)))
{
    connect(window_.get(), &MainWindow::firstShown, model_.get(), [this] { model_->start(); });
    terminalWindows_ = std::make_unique<TerminalWindows>(model_->terminals());
    connect(window_->content(), &ContentView::terminalWindowRequested, terminalWindows_.get(),
            &TerminalWindows::show);
    connect(&model_->settingsRequest(), &SettingsRequest::raised, this, &CorvaneApp::showSettings);

    QApplication::setQuitOnLastWindowClosed(tray == Tray::missing);
    if (tray == Tray::missing)
        return;
    trayIcon_ = new QSystemTrayIcon(QIcon::fromTheme(QStringLiteral("system-file-manager")), this);
    trayIcon_->setToolTip(QStringLiteral("Corvane"));
    // The tray icon does not take ownership of its context menu, so the window owns it.
    auto *menu = new QMenu(window_.get());
    connect(menu->addAction(tr("Show Corvane")), &QAction::triggered, this, &CorvaneApp::showMainWindow);
    // Queued, so that quitting starts from the event loop once the menu has finished with the
    // click.
    connect(menu->addAction(tr("Quit")), &QAction::triggered, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    trayIcon_->setContextMenu(menu);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showMainWindow();
    });
    trayIcon_->show();
}

CorvaneApp::~CorvaneApp()
{
    // The settings window gets no parent, so one still open is deleted here; after a close the
    // pointer is null and nothing happens.
    delete settings_.data();
}

void CorvaneApp::showMainWindow()
{
    // Raised as it stands: a maximised or full-screen window stays so; only a minimised one comes back.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

SettingsView *CorvaneApp::settingsWindow() const
{
    // Only showSettings() assigns the pointer, with a SettingsView, so the downcast holds.
    return static_cast<SettingsView *>(settings_.data());
}

void CorvaneApp::showSettings()
{
    if (!settings_) {
        settings_ = new SettingsView(settingsModels(*model_));
        settings_->setAttribute(Qt::WA_DeleteOnClose);
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

} // namespace corvane
