#pragma once

// The application: its one model, the main window, and what keeps the process alive. The model is made
// first, to the end, before any window (a database that cannot be opened stops the process there); the
// start sequence runs when the main window first shows.
//
// Closing the main window: where the desktop has a system tray, the process keeps running with a tray icon
// whose menu shows the window again ("Show Corvane") or quits ("Quit"); without one, closing the window
// quits, and the queue takes up its unfinished work at the next launch as after any quit.
//
// Needs a QApplication; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QSystemTrayIcon;

namespace corvane {

class AppModel;
class MainWindow;
class SettingsView;
class TerminalWindows;

class CorvaneApp : public QObject {
    Q_OBJECT
public:
    enum class Tray {
        available, // the desktop shows tray icons
        missing,
    };
    // The tray as the desktop reports it (QSystemTrayIcon::isSystemTrayAvailable).
    static Tray systemTray();

    explicit CorvaneApp(Tray tray = systemTray(), QObject *parent = nullptr);
    ~CorvaneApp() override;

    AppModel &model() const { return *model_; }
    MainWindow &mainWindow() const { return *window_; }
    // The tray icon, or nullptr without a tray.
    QSystemTrayIcon *trayIcon() const { return trayIcon_; }
    // The terminal windows, one per session; the main window asks for them.
    TerminalWindows &terminalWindows() const { return *terminalWindows_; }

    // Shows the main window again, in front.
    void showMainWindow();

    // Shows the settings window in front: the one already open, or a new one (which opens on its first
    // tab). "Settings…" calls this through the model's settings request.
    void showSettings();
    // The settings window while one is open (it goes when closed), else nullptr.
    SettingsView *settingsWindow() const;

private:
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
    QSystemTrayIcon *trayIcon_ = nullptr;
    // Declared after the model, so that the windows go (and forget their sessions) before it.
    std::unique_ptr<TerminalWindows> terminalWindows_;
    // Deleted with the application, before the model it shows.
    QPointer<QWidget> settings_;
};

} // namespace corvane
