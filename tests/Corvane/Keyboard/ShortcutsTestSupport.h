#pragma once

// A fixture base for the keyboard views: the application object, and a shortcut model over a settings store
// of its own in a private configuration folder (which the store writes on flush and when it goes).

#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace corvane::test {

class ShortcutsTest : public testing::Test {
protected:
    TempFolder folder;
    EnvironmentOverride configHome{"XDG_CONFIG_HOME", (folder / "config").string()};
    TestApplication application;
    UserDefaults defaults;
    ShortcutsModel shortcuts{defaults};
};

} // namespace corvane::test
