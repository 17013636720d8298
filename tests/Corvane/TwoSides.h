#pragma once

// The two sides of the main window without the rest of the application, for the widgets given only them: a
// settings store, the files of this computer and two sides of one tab each at `home`, made as the
// application makes them but with no folder watcher and no folder tree. The settings store reads its file
// from XDG_CONFIG_HOME, which the test sets first (AppHome does).

#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "LocalFS/LocalFileService.h"
#include "Platform/UserDefaults.h"

#include <filesystem>
#include <memory>

namespace corvane::test {

struct TwoSides {
    explicit TwoSides(const std::filesystem::path &home)
        : sides(std::make_unique<PaneTabsModel>("Local", local, home.string(), "pane.left.tabs", settings),
                std::make_unique<PaneTabsModel>("Local", local, home.string(), "pane.right.tabs", settings))
    {}

    UserDefaults settings;
    std::shared_ptr<LocalFileService> local = std::make_shared<LocalFileService>();
    PaneSides sides;
};

} // namespace corvane::test
