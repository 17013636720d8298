// The assistant over a model server of the test's own: the settings' rows, the look that finds the model,
// and a sheet whose request field fills from the server's answers, fails in the assistant's words, or is
// absent when no model is found.

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/ModelServerLookup.h"
#include "Corvane/Assistant/ModelServerSettings.h"
#include "Corvane/Settings/SettingsForms.h"
#include "Corvane/Sheets/MaskSheet.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Settings/SettingsTestSupport.h"
#include "tests/support/FakeModelServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

namespace corvane {
namespace {

using nlohmann::json;
using test::FakeModelServer;

const json photos{{"namesKindsToTake", true}, {"include", "*.jpg *.png"}, {"exclude", ""}};

class ModelServerAssistantTest : public test::SettingsTest {
protected:
    // The model a look finds is the process's: forget it, or every test run after this one in the same
    // process (a sanitizer run's shard runs the whole program in one) is offered a model whose server is
    // gone.
    void TearDown() override
    {
        settings().setEnabled(false);
        look();
    }

    ModelServerSettings &settings() { return modelServer; }

    // Looks with the current settings and waits for the look to end.
    void look()
    {
        lookup.lookNow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !lookup.isLooking(); }));
    }

    // A mask sheet that gets its assistant as the program's sheets do.
    std::unique_ptr<MaskSheet> maskSheet()
    {
        return std::make_unique<MaskSheet>(
            MaskSheet::Purpose::select, [](const QString &) { return 0; }, [](const QString &) {});
    }

    // Fills `sheet` from "photos" and gives the message shown under the field.
    static QString fill(MaskSheet &sheet)
    {
        sheet.requestField()->requestEdit()->setText("photos");
        sheet.requestField()->startFill();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.requestField()->isWorking(); }, 20000));
        return sheet.requestField()->message();
    }

    ModelServerLookup lookup{settings()};
};

TEST_F(ModelServerAssistantTest, TheSheetFillsFromTheServersAnswerAndTellsItsFailures)
{
    std::optional<FakeModelServer> server(std::in_place, std::vector<std::string>{"small:1b"}, photos);
    settings().setAddress(QString::fromStdString(server->address()));
    look();

    const std::unique_ptr<MaskSheet> sheet = maskSheet();
    sheet->show();
    ASSERT_TRUE(sheet->requestField()->hasAssistant());
    EXPECT_EQ(fill(*sheet), "Filled in. Check the fields before you go on.");
    EXPECT_EQ(sheet->maskEdit()->text(), "*.jpg *.png");
    EXPECT_EQ(server->chats().back()["model"], "small:1b");

    server->setChatReply(FakeModelServer::Reply::chat("Here you are: *.jpg"));
    EXPECT_EQ(fill(*sheet), "The on-device model failed: The model's answer is not in the asked form.");

    server.reset();
    EXPECT_EQ(fill(*sheet), "The on-device model is not available on this computer right now.");
}

TEST_F(ModelServerAssistantTest, WithoutAModelTheFieldIsAbsent)
{
    const FakeModelServer server({"small:1b"}, photos);
    const auto fieldAfterLook = [this] {
        look();
        return maskSheet()->requestField()->hasAssistant();
    };
    settings().setAddress(QString::fromStdString(server.address()));
    ASSERT_TRUE(fieldAfterLook());

    settings().setModel("another:7b");
    EXPECT_FALSE(fieldAfterLook());
    settings().setModel("");
    ASSERT_TRUE(fieldAfterLook());

    settings().setEnabled(false);
    EXPECT_FALSE(fieldAfterLook());
    settings().setEnabled(true);
    ASSERT_TRUE(fieldAfterLook());

    settings().setAddress(QStringLiteral("http://127.0.0.1:%1").arg(test::refusedLoopbackPort()));
    EXPECT_FALSE(fieldAfterLook());
    settings().setAddress(QStringLiteral("http://192.0.2.7:%1").arg(server.port()));
    EXPECT_FALSE(fieldAfterLook());
}

TEST_F(ModelServerAssistantTest, AServerThatGetsAModelLaterIsFoundWhenTheAssistantIsFirstAskedFor)
{
    FakeModelServer server({}, photos); // running, but with no model yet
    settings().setAddress(QString::fromStdString(server.address()));
    look();
    server.setHandler(
        FakeModelServer::standardHandler({"pulled:1b"}, FakeModelServer::Reply::chat(photos.dump())));

    QSignalSpy looked(&lookup, &ModelServerLookup::looked);
    EXPECT_FALSE(maskSheet()->requestField()->hasAssistant()); // the first ask: none yet, and a look starts
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked.count() == 1; }));
    EXPECT_TRUE(maskSheet()->requestField()->hasAssistant());
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(looked.count(), 1); // only the first ask looks
}

TEST_F(ModelServerAssistantTest, ThePrivacyTabEditsTheSettings)
{
    auto *use = view().privacyTab()->findChild<QCheckBox *>("modelServerSwitch");
    auto *address = view().privacyTab()->findChild<QLineEdit *>("modelServerAddress");
    auto *model = view().privacyTab()->findChild<QLineEdit *>("modelServerModel");
    ASSERT_TRUE(use && address && model);
    EXPECT_TRUE(use->isChecked());
    EXPECT_EQ(address->text(), "http://127.0.0.1:11434");
    EXPECT_EQ(model->text(), "");

    address->setText(" http://127.0.0.1:8080 ");
    EXPECT_EQ(settings().address(), "http://127.0.0.1:11434"); // not on every key
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(settings().address(), "http://127.0.0.1:8080");
    EXPECT_EQ(store.defaults.text("assistant.modelServer.address"), "http://127.0.0.1:8080");
    model->setText("llama3.2:1b");
    QTest::keyClick(model, Qt::Key_Return);
    EXPECT_EQ(settings().model(), "llama3.2:1b");

    use->click();
    EXPECT_FALSE(settings().enabled());
    EXPECT_FALSE(address->isEnabled());
    EXPECT_FALSE(model->isEnabled());
    settings().setEnabled(true);
    EXPECT_TRUE(use->isChecked());
    EXPECT_TRUE(address->isEnabled());
}

} // namespace
} // namespace corvane
