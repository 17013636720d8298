#pragma once

// The settings of browsing: what a pane lists and how the keyboard moves in it, whether local folders are
// followed and measured, the command line and how the panes are arranged. One property per key of the
// settings store, read when the group is made and written through at every assignment, as Preferences
// describes. GUI thread.

#include "Platform/UserDefaults.h"

#include <QObject>

namespace corvane {

class BrowsingPreferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool showsHiddenFiles READ showsHiddenFiles WRITE setShowsHiddenFiles NOTIFY showsHiddenFilesChanged)
    Q_PROPERTY(
        bool usesFunctionKeys READ usesFunctionKeys WRITE setUsesFunctionKeys NOTIFY usesFunctionKeysChanged)
    Q_PROPERTY(bool searchesAnywhereInName READ searchesAnywhereInName WRITE setSearchesAnywhereInName NOTIFY
                   searchesAnywhereInNameChanged)
    Q_PROPERTY(bool watchesFolders READ watchesFolders WRITE setWatchesFolders NOTIFY watchesFoldersChanged)
    Q_PROPERTY(bool measuresLocalFolders READ measuresLocalFolders WRITE setMeasuresLocalFolders NOTIFY
                   measuresLocalFoldersChanged)
    Q_PROPERTY(
        bool showsCommandLine READ showsCommandLine WRITE setShowsCommandLine NOTIFY showsCommandLineChanged)
    Q_PROPERTY(
        bool panesAreStacked READ panesAreStacked WRITE setPanesAreStacked NOTIFY panesAreStackedChanged)

public:
    // Reads every property from `defaults`, whose defaults are registered already; `defaults` outlives this.
    explicit BrowsingPreferences(UserDefaults &defaults, QObject *parent = nullptr);

    bool showsHiddenFiles() const { return showsHiddenFiles_; }
    bool usesFunctionKeys() const { return usesFunctionKeys_; }
    bool searchesAnywhereInName() const { return searchesAnywhereInName_; }
    bool watchesFolders() const { return watchesFolders_; }
    bool measuresLocalFolders() const { return measuresLocalFolders_; }
    bool showsCommandLine() const { return showsCommandLine_; }
    bool panesAreStacked() const { return panesAreStacked_; }

    void setShowsHiddenFiles(bool value);
    void setUsesFunctionKeys(bool value);
    void setSearchesAnywhereInName(bool value);
    void setWatchesFolders(bool value);
    void setMeasuresLocalFolders(bool value);
    void setShowsCommandLine(bool value);
    void setPanesAreStacked(bool value);

signals:
    void showsHiddenFilesChanged();
    void usesFunctionKeysChanged();
    void searchesAnywhereInNameChanged();
    void watchesFoldersChanged();
    void measuresLocalFoldersChanged();
    void showsCommandLineChanged();
    void panesAreStackedChanged();

private:
    UserDefaults &defaults_;
    bool showsHiddenFiles_ = false;
    bool usesFunctionKeys_ = false;
    bool searchesAnywhereInName_ = false;
    bool watchesFolders_ = false;
    bool measuresLocalFolders_ = false;
    bool showsCommandLine_ = false;
    bool panesAreStacked_ = false;
};

} // namespace corvane
