#pragma once

// The settings window: a top-level window of its own (not modal), fixed at 720 by 440, holding one tab view
// with the tabs, in order, "Transfers", "Browser", "Keyboard", "Appearance", "Buttons", "Privacy",
// "Diagnostics" and "Updates", each with its symbol. It opens on "Transfers" every time it is made and
// remembers no tab.
//
// The window keeps nothing of its own but the diagnostics export's state: every tab shows the models it is
// given and writes each change straight into them. The keyboard tab is made afresh with the window, so it
// opens with an empty filter, nothing recording and no warning.
//
// GUI thread only. The models must outlive the window.

#include "Corvane/Profiles/ProfileDocument.h"

#include <QWidget>

class QTabWidget;

namespace corvane {

class AnalyticsEmitter;
class AppearanceTab;
class BrowserTab;
class DiagnosticsModel;
class DiagnosticsTab;
class ModelServerSettings;
class OutputPanels;
class Preferences;
class PrivacyTab;
class ShortcutSettings;
class ShortcutsModel;
class StylingModel;
class ToolbarModel;
class ToolbarSettings;
class TransfersTab;
class UpdaterModel;
class UpdatesTab;

// The models the window shows and edits, all the application's own (settingsModels in
// Corvane/App/WindowModels.h).
struct SettingsModels {
    Preferences &preferences;
    UpdaterModel &updater;
    DiagnosticsModel &diagnostics;
    AnalyticsEmitter &analytics;
    ShortcutsModel &shortcuts;
    StylingModel &styling;
    ToolbarModel &toolbar;
    OutputPanels &panels;
    ModelServerSettings &modelServer;
};

class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 720;
    static constexpr int height = 440;

    // `chooser` asks where the diagnostics go (ProfileDocument::fileDialogChooser in the application).
    explicit SettingsView(SettingsModels models,
                          ProfileDocument::Chooser chooser = ProfileDocument::fileDialogChooser(),
                          QWidget *parent = nullptr);

    QTabWidget *tabs() const { return tabs_; }
    TransfersTab *transfersTab() const { return transfers_; }
    BrowserTab *browserTab() const { return browser_; }
    ShortcutSettings *keyboardTab() const { return keyboard_; }
    AppearanceTab *appearanceTab() const { return appearance_; }
    ToolbarSettings *buttonsTab() const { return buttons_; }
    PrivacyTab *privacyTab() const { return privacy_; }
    DiagnosticsTab *diagnosticsTab() const { return diagnostics_; }
    UpdatesTab *updatesTab() const { return updates_; }

protected:
    void changeEvent(QEvent *event) override;
    // Escape that no field of the window took closes it, as it closes a dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Draws each tab's symbol in the palette's text colour.
    void tintSymbols();

    QTabWidget *tabs_;
    TransfersTab *transfers_;
    BrowserTab *browser_;
    ShortcutSettings *keyboard_;
    AppearanceTab *appearance_;
    ToolbarSettings *buttons_;
    PrivacyTab *privacy_;
    DiagnosticsTab *diagnostics_;
    UpdatesTab *updates_;
};

} // namespace corvane
