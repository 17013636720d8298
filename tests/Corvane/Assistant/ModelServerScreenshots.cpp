// The assistant over a model server of the test's own, on a real X server: the mask sheet with the request
// field the found model brings, after a fill, and the Privacy tab with the model server's rows.

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/ModelServerLookup.h"
#include "Corvane/Assistant/ModelServerSettings.h"
#include "Corvane/Settings/SettingsForms.h"
#include "Corvane/Sheets/MaskSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "TransferCore/Listing/SelectionMask.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Settings/SettingsTestSupport.h"
#include "tests/support/FakeModelServer.h"
#include "tests/support/Screenshot.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace corvane {
namespace {

class ModelServerScreenshot : public test::SettingsTest {
protected:
    ModelServerScreenshot() { IconTheme::install(); }

    static void save(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty()) << name.toStdString();
    }

    // The server lists one model and answers a chat with these fields, so the filled sheet has
    // both an include and an exclude to show.
    test::FakeModelServer server{
        {"small:1b"},
        {{"namesKindsToTake", true}, {"include", "*.jpg *.jpeg *.png"}, {"exclude", "*screenshot*"}}};
};

TEST_F(ModelServerScreenshot, MaskSheetFilledByTheModelServer)
{
    preferences.setAppearance(Preferences::Appearance::light);
    ModelServerSettings &settings = modelServer;
    // The address is set before the lookup is built, and the sheet is built once no look is
    // running, so that the request field has its assistant from the start.
    settings.setAddress(QString::fromStdString(server.address()));
    ModelServerLookup lookup(settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lookup.isLooking(); }));

    // The include patterns cover three of these names, "*screenshot*" covers one of those three,
    // and notes.txt is covered by none. The sheet's callback holds the list by reference, so the
    // list must be declared before the sheet and outlive it.
    const std::vector<std::string> names{"IMG_1.jpg", "IMG_2.png", "screenshot 1.png", "notes.txt"};
    MaskSheet sheet(
        MaskSheet::Purpose::select,
        [&names](const QString &mask) {
            return static_cast<std::int64_t>(SelectionMask::matchingNames(mask.toStdString(), names).size());
        },
        [](const QString &) {});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(sheet.requestField()->hasAssistant());
    sheet.requestField()->requestEdit()->setText("photos, but no screenshots");
    sheet.requestField()->startFill();
    // The fill goes through the server and ends on a later turn of the event loop; 20 seconds
    // replaces the 5 that qWaitFor allows by default.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.requestField()->isWorking(); }, 20000));
    save(sheet, "assistant-model-server-mask-sheet");

    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    // The tab is chosen once the window is exposed; save() then lets the view settle before the
    // picture is taken.
    view().tabs()->setCurrentWidget(view().privacyTab());
    save(view(), "assistant-model-server-privacy-tab");
    preferences.setAppearance(Preferences::Appearance::automatic);
}

} // namespace
} // namespace corvane
