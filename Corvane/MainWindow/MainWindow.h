#pragma once

// The main window: its title (MainWindowTitle), its toolbar (MainToolbar), its content (ContentView: the
// sidebar, the banners, the two sides, the command line, the function-key bar and the queue area) and the
// application-wide sheets, preview window and failure alert (MainWindowSheets). It opens at 1360 × 820 and
// shrinks no further than 900 × 560. Each time it shows it tells the application model that it is the main
// window (the same window again is no change). Making it installs the application's focus ring (FocusRing).
//
// Where the keyboard goes: the queue's command moves it into the queue panel (opening the panel) and, from
// there, back to the focused pane; so do Escape in the panel and hiding the panel while it has the keyboard.
// The sidebar's command that shows the sidebar puts the keyboard in its list of servers (on a server, never
// on a heading), and the one that hides it gives the keyboard to the focused pane, as Tab and Escape in the
// list do. A banner dismissed while it had the keyboard gives it to the focused pane too. Buttons of the
// queue and the banners take no keyboard from a click, so a click leaves it where it was. GUI thread only.

#include "Corvane/MainWindow/MainWindowTitle.h"

#include <QMainWindow>
#include <QMessageBox>

#include <memory>

namespace corvane {

class CommandLineView;
class ContentView;
class FunctionKeyBar;
class MainToolbar;
struct MainWindowModels;
class MainWindowSheets;
class QueueView;
class SidebarView;
class TabbedPaneView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1360, 820};
    static constexpr QSize minimumWindowSize{900, 560};

    explicit MainWindow(const MainWindowModels &models, QWidget *parent = nullptr);
    ~MainWindow() override;

    ContentView *content() const { return content_; }
    // Each side's tabs.
    TabbedPaneView *leftSide() const;
    TabbedPaneView *rightSide() const;
    // Puts the keyboard in the focused pane's listing.
    void giveKeyboardToPane();
    // The queue panel.
    QueueView *queueView() const { return queueView_; }
    // The alert of the failure shown, or nullptr.
    QMessageBox *failureAlert() const;
    MainWindowSheets *sheets() const { return sheets_; }
    FunctionKeyBar *functionKeyBar() const { return functionKeyBar_; }
    CommandLineView *commandLine() const { return commandLine_; }
    MainToolbar *toolbar() const { return toolbar_; }

signals:
    // The window showed for the first time.
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Makes the queue panel and follows the places that hand the keyboard on (see above).
    void followKeyboardPlaces();
    // Into the queue panel, or back to the focused pane when the keyboard is in the panel.
    void moveKeyboardToQueueOrBack();
    // The sidebar shown by its command takes the keyboard; hidden, it gives it to the focused pane.
    void followSidebarToggle();
    // Shows the focused pane's folder in the command line, following the focus, the tabs and navigation.
    void followCommandLineFolder();
    // Shows the title for the version, the update known now and the progress.
    void showTitle();

    const std::unique_ptr<const MainWindowModels> models_;
    ContentView *content_ = nullptr;
    CommandLineView *commandLine_ = nullptr;
    QMetaObject::Connection commandLineFolderConnection_;
    FunctionKeyBar *functionKeyBar_ = nullptr;
    MainWindowSheets *sheets_ = nullptr;
    MainToolbar *toolbar_ = nullptr;
    QueueView *queueView_ = nullptr;
    SidebarView *sidebar_ = nullptr;
    MainWindowTitle title_;
    bool hasShown_ = false;
};

} // namespace corvane
