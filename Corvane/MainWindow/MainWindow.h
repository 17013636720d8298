#pragma once

// The main window: its title (MainWindowTitle), its toolbar (MainToolbar), its content (ContentView: the
// sidebar, the banners, the two sides, the command line, the function-key bar and the queue area) and the
// application-wide sheets, preview window and failure alert (MainWindowSheets). It opens at 1360 × 820 and
// shrinks no further than 900 × 560. Each time it shows it tells the application model that it is the main
// window (the same window again is no change). Making it installs the application's focus ring (FocusRing).
// GUI thread only.

#include "Corvane/MainWindow/MainWindowTitle.h"

#include <QMainWindow>
#include <QMessageBox>

namespace corvane {

class AppModel;
class CommandLineView;
class ContentView;
class FunctionKeyBar;
class MainToolbar;
class MainWindowSheets;
class TabbedPaneView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1360, 820};
    static constexpr QSize minimumWindowSize{900, 560};

    explicit MainWindow(AppModel &model, QWidget *parent = nullptr);

    ContentView *content() const { return content_; }
    // Each side's tabs.
    TabbedPaneView *leftSide() const;
    TabbedPaneView *rightSide() const;
    // Puts the keyboard in the focused pane's listing.
    void giveKeyboardToPane();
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
    // Shows the focused pane's folder in the command line, following the focus, the tabs and navigation.
    void followCommandLineFolder();
    // Shows the title for the version, the update known now and the progress.
    void showTitle();

    AppModel &model_;
    ContentView *content_ = nullptr;
    CommandLineView *commandLine_ = nullptr;
    QMetaObject::Connection commandLineFolderConnection_;
    FunctionKeyBar *functionKeyBar_ = nullptr;
    MainWindowSheets *sheets_ = nullptr;
    MainToolbar *toolbar_ = nullptr;
    MainWindowTitle title_;
    bool hasShown_ = false;
};

} // namespace corvane
