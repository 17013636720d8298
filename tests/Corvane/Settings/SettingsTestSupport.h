#pragma once

// A fixture base for the settings window: the application object, a settings store over a file of its own,
// the models the window shows (an updater with no feed), and a save chooser that answers when the test says.

#include "Corvane/Assistant/ModelServerSettings.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Settings/SettingsView.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "TransferCore/Diagnostics/Analytics.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Styling/StylingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::test {

class SettingsTest : public testing::Test {
protected:
    // The view over the fixture's models, made on first use.
    SettingsView &view()
    {
        if (!view_)
            view_ = std::make_unique<SettingsView>(models(), chooser());
        return *view_;
    }

    SettingsModels models()
    {
        return {
            .preferences = preferences,
            .updater = updater,
            .diagnostics = diagnostics,
            .analytics = analytics,
            .shortcuts = shortcuts,
            .styling = styling,
            .toolbar = toolbar,
            .panels = panels,
            .modelServer = modelServer,
        };
    }

    // Records what it was asked and keeps the panel open until answer() closes it.
    ProfileDocument::Chooser chooser()
    {
        return [this](QWidget *, const ProfileDocument::SavePanel &panel,
                      std::function<void(std::optional<QString>)> closed) {
            asked.push_back(panel);
            openPanel = std::move(closed);
        };
    }
    // Closes the open panel with `path`, or as cancelled.
    void answer(std::optional<QString> path)
    {
        ASSERT_TRUE(openPanel);
        std::exchange(openPanel, nullptr)(std::move(path));
    }

    static UpdateEngineSetup noFeedSetup()
    {
        UpdateEngineSetup setup;
        setup.key.reset();
        return setup;
    }

    TestApplication application;
    StylingStore store;
    Preferences preferences{store.defaults};
    ModelServerSettings modelServer{store.defaults};
    ShortcutsModel shortcuts{store.defaults};
    StylingModel styling{store.defaults};
    DiagnosticsModel diagnostics;
    AnalyticsEmitter analytics;
    UpdaterModel updater{store.defaults, noFeedSetup()};
    ToolbarModel toolbar{store.defaults};
    OutputPanels panels;
    std::vector<ProfileDocument::SavePanel> asked;
    std::function<void(std::optional<QString>)> openPanel;

private:
    std::unique_ptr<SettingsView> view_;
};

} // namespace corvane::test
