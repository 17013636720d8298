/*
 * Saves one picture of the rule editor for each appearance, with the suggested set loaded. The
 * same window is kept throughout and only the appearance in Preferences changes, so the second
 * picture also depends on an open editor following that switch.
 */
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Styling/StylingSettings.h"
#include "Corvane/Widgets/IconTheme.h"

#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Styling/StylingTestSupport.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace corvane {
namespace {

// The editor holding the suggested set, in the light and in the dark appearance.
TEST(StylingSettingsScreenshot, SuggestedSetInLightAndDark)
{
    int argc = 1;
    char name[] = "StylingSettingsScreenshots";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    IconTheme::install();
    test::StylingStore store;
    Preferences preferences(store.defaults);
    StylingModel styling(store.defaults);
    styling.setRules(StylingRules::suggested());
    StylingSettings editor(styling);
    editor.resize(760, 420);
    editor.show();
    // Before the window is exposed there may be nothing painted to take a picture of, so the test
    // stops here if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    for (auto [appearance, file] : {std::pair{Preferences::Appearance::light, "styling-editor-light"},
                                    std::pair{Preferences::Appearance::dark, "styling-editor-dark"}}) {
        preferences.setAppearance(appearance);
        test::settleForPicture();
        // An empty result counts as a picture that was not saved.
        EXPECT_FALSE(test::saveScreenshot(editor, QString::fromLatin1(file)).isEmpty());
    }
}

} // namespace
} // namespace corvane
