/*
 * Runs the updater model against feeds signed and published as plain files, from the check through
 * the user's answer to the swap of the program folder. The base fixture holds the settings, the
 * signer and the folders, and makes models that share them, so a choice stored by one model can be
 * read by the next. Checks finish while the event loop turns, so the tests wait on the model's
 * state instead of reading it straight after a call. The second fixture swaps the feed for a
 * transfer count that the test sets, and follows a held relaunch until it is resumed or let
 * through.
 */
#include "Corvane/Updates/UpdaterModel.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Updates/UpdateFeedFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::feedEntry;
using test::fileURL;

// It has the length of a SHA-256 digest in hex. The updates that carry it are found but not
// installed, so it need not match an archive.
const std::string someDigest(64, 'b');

// A model over a real settings file and a feed signed with a key made for the test, with a program folder
// the user may write to.
class UpdaterModelTest : public testing::Test {
protected:
    // The program folder has to exist, since a model whose folder is missing answers a found
    // update with systemInstall. Automatic checks are off so that a silent check can't mix with
    // the ones a test starts.
    UpdaterModelTest()
    {
        std::filesystem::create_directories(folder / "programs" / "Corvane");
        settings.setBool("updates.checksAutomatically", false);
    }

    // Takes one or more entries joined by commas and replaces the whole feed at the same path, so
    // a model made earlier sees the new entries at its next check.
    void publish(const std::string &entries)
    {
        signer.publish(folder / "feed.json", "[" + entries + "]");
        settings.setText("updates.feedURL", fileURL(folder / "feed.json"));
    }

    // An empty `programFolder` picks the writable one from the constructor. `adjust` runs last, so
    // it can override whatever was set before the model receives the setup.
    std::unique_ptr<UpdaterModel> makeModel(std::filesystem::path programFolder = {},
                                            std::function<void(UpdateEngineSetup &)> adjust = {})
    {
        UpdateEngineSetup setup;
        setup.downloadFolder = folder / "cache" / "Corvane" / "updates";
        setup.key = signer.publicKey();
        setup.currentBuild = 10;
        setup.programFolder = programFolder.empty() ? folder / "programs" / "Corvane" : programFolder;
        if (adjust)
            adjust(setup);
        return std::make_unique<UpdaterModel>(settings, setup);
    }

    // Starts a check through the dialog and waits for its answer.
    static UpdateDialogState checkShown(UpdaterModel &model)
    {
        // canCheck() marks both ends of the check: it turns false as soon as the check starts and
        // true again once there is an answer, even if the dialog is still open with a found
        // update.
        model.engine().checkForUpdates();
        EXPECT_FALSE(model.canCheck()) << "a check is under way";
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.canCheck(); }, 10000));
        return model.engine().dialog();
    }

    // QApplication keeps referring to argc and argv, so they are members declared before it and
    // outlive it. The 18 characters are the 17 of the name and the closing null.
    int argc = 1;
    char name[18] = "UpdaterModelTests";
    char *argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    // Declared before the settings and the signer because both are built from its path.
    test::TempFolder folder;
    UserDefaults settings{UserDefaults::Options{QString::fromStdString((folder / "settings.json").string())}};
    test::FeedSigner signer{folder.path()};
};

TEST_F(UpdaterModelTest, WithoutAFeedNothingIsChecked)
{
    // Automatic checks are on here, which shows that the missing feed address is enough to rule
    // out a check.
    settings.setBool("updates.checksAutomatically", true);
    auto model = makeModel();
    EXPECT_FALSE(model->canCheck());
    model->engine().checkForUpdates();
    EXPECT_EQ(model->engine().dialog().kind, UpdateDialogState::Kind::hidden);
}

TEST_F(UpdaterModelTest, FoundUpdateCanBeSkippedForGood)
{
    publish(feedEntry("1.1", 11, "file:///u.tar.gz", 5, someDigest));
    auto model = makeModel();
    ASSERT_TRUE(model->canCheck());

    // Build 11 is above the current build 10, so it is offered.
    const auto found = checkShown(*model);
    ASSERT_EQ(found.kind, UpdateDialogState::Kind::found) << found.message;
    EXPECT_EQ(model->availableVersion(), "1.1");

    model->engine().answer(UpdateChoice::skip);
    EXPECT_EQ(model->engine().dialog().kind, UpdateDialogState::Kind::hidden);
    EXPECT_FALSE(model->availableVersion());
    EXPECT_EQ(settings.integerValue("updates.skippedBuild"), 11);

    // The feed still holds build 11, but the stored skip hides it, even from a check the user
    // starts.
    EXPECT_EQ(checkShown(*model).kind, UpdateDialogState::Kind::upToDate);

    // A newer build than the skipped one is offered again.
    publish(feedEntry("1.1", 11, "file:///u.tar.gz", 5, someDigest) + "," +
            feedEntry("1.2", 12, "file:///v.tar.gz", 5, someDigest));
    EXPECT_EQ(checkShown(*model).update->build, 12);
}

TEST_F(UpdaterModelTest, BetasOnlyWhenAskedAndTheChoiceIsKept)
{
    publish(feedEntry("1.1", 11, "file:///u.tar.gz", 5, someDigest) + "," +
            feedEntry("1.2b1", 12, "file:///v.tar.gz", 5, someDigest, "beta"));
    auto model = makeModel();
    EXPECT_EQ(checkShown(*model).update->version, "1.1");

    settings.setBool("updates.checksAutomatically", true);
    // The spy is read with no wait in between, so the version found earlier must be cleared inside
    // setReceivesBetas() itself, before the new check has an answer.
    QSignalSpy cleared(model.get(), &UpdaterModel::availableVersionChanged);
    model->setReceivesBetas(true);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(settings.boolValue("updates.receivesBetas"));
    // The silent check that follows finds the beta.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->availableVersion() == "1.2b1"; }, 10000));
    // A second model over the same settings has the choice, so it is stored there and not just
    // held in the first model.
    EXPECT_TRUE(makeModel()->receivesBetas());
}

TEST_F(UpdaterModelTest, FailuresAndSystemInstallsAreSaidPlainly)
{
    settings.setText("updates.feedURL", fileURL(folder / "missing.json"));
    auto model = makeModel();
    const auto failed = checkShown(*model);
    EXPECT_EQ(failed.kind, UpdateDialogState::Kind::failed);
    EXPECT_FALSE(failed.message.empty());
    model->engine().answer(UpdateChoice::dismiss);

    publish(feedEntry("1.1", 11, "file:///u.tar.gz", 5, someDigest));
    // A folder that does not exist stands for one the user may not write.
    auto systemModel = makeModel(folder / "no-such-folder" / "Corvane");
    EXPECT_EQ(checkShown(*systemModel).kind, UpdateDialogState::Kind::systemInstall);
}

TEST_F(UpdaterModelTest, InstallSwapsInTheNewFolderAndRelaunchesOnceTransfersAllow)
{
    const auto programs = folder / "programs" / "Corvane";
    test::writeTestFile(programs / "corvane", "old\n");
    const auto next = folder / "next";
    std::filesystem::create_directories(next);
    test::writeTestFile(next / "corvane", "#!/bin/sh\n");
    std::filesystem::permissions(next / "corvane", std::filesystem::perms::owner_all);
    const auto archive = folder / "update.tar.gz";
    // Packing "." from inside the folder puts the program at the top of the archive, with no
    // enclosing folder.
    ASSERT_EQ(test::runCommand({"bsdtar", "-czf", archive.string(), "-C", next.string(), "."}).exitCode, 0);
    // This archive is really fetched and unpacked, so its entry carries the true size and digest.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(archive));
    publish(feedEntry("1.1", 11, fileURL(archive), size, fileSHA256(archive)));

    std::vector<std::string> relaunched;
    auto model = makeModel({}, [&](UpdateEngineSetup &setup) {
        setup.arguments = {"corvane", "--flag"};
        // Records the call instead of replacing the test process: the program's path goes first,
        // then the arguments as they were given.
        setup.relaunch = [&](const std::filesystem::path &program,
                             const std::vector<std::string> &arguments) {
            relaunched = arguments;
            relaunched.insert(relaunched.begin(), program.string());
            return std::string("stood in for the relaunch");
        };
    });
    int active = 1;
    model->setActiveTransfers([&] { return active; });
    ASSERT_EQ(checkShown(*model).kind, UpdateDialogState::Kind::found);
    model->engine().answer(UpdateChoice::install);
    EXPECT_EQ(model->engine().dialog().kind, UpdateDialogState::Kind::installing);

    // Transfers run: the relaunch waits for the user's answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->relaunchQuestion().has_value(); }, 10000));
    EXPECT_TRUE(relaunched.empty());
    // The old program stays in place while the question is open; the swap comes with the answer.
    EXPECT_EQ(test::readTestFile(programs / "corvane"), "old\n");
    model->answerRelaunchQuestion(RelaunchAnswer::installNow);
    EXPECT_EQ(relaunched, (std::vector<std::string>{(programs / "corvane").string(), "corvane", "--flag"}));
    EXPECT_EQ(test::readTestFile(programs / "corvane"), "#!/bin/sh\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "cache" / "Corvane" / "updates"))
        << "the download is removed";
}

// --- Holding the relaunch while transfers run ---

class RelaunchHold : public UpdaterModelTest {
protected:
    RelaunchHold()
    {
        // Counting the calls lets a test tell that the model has really looked, not merely that
        // time has passed.
        model->setActiveTransfers([this] {
            ++looks;
            return activeTransfers;
        });
    }

    // Turns the event loop until the model has looked at the transfers once more.
    bool lookedAgain()
    {
        const int before = looks;
        return QTest::qWaitFor([&] { return looks > before; }, 10000);
    }

    // Built before the counters below are initialised. That works because the callback reading
    // them is set in the constructor's body, when they all have their values.
    std::unique_ptr<UpdaterModel> model = makeModel();
    int activeTransfers = 0;
    int looks = 0;
    int resumed = 0;
    std::function<void()> resume = [this] { ++resumed; };
};

TEST_F(RelaunchHold, NoTransfersNoQuestion)
{
    EXPECT_FALSE(model->holdRelaunch(resume));
    EXPECT_FALSE(model->relaunchQuestion());
    EXPECT_EQ(resumed, 0) << "the engine relaunches on its own when not held";
}

TEST_F(RelaunchHold, InstallNowResumesAtOnce)
{
    activeTransfers = 2;
    ASSERT_TRUE(model->holdRelaunch(resume));
    ASSERT_TRUE(model->relaunchQuestion());
    EXPECT_EQ(model->relaunchQuestion()->activeTransfers, 2);
    model->answerRelaunchQuestion(RelaunchAnswer::installNow);
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(model->relaunchQuestion());
    EXPECT_FALSE(model->waitsForTransfers());
}

TEST_F(RelaunchHold, WaitsUntilTheTransfersFinish)
{
    activeTransfers = 1;
    ASSERT_TRUE(model->holdRelaunch(resume));
    model->answerRelaunchQuestion(RelaunchAnswer::installWhenTransfersFinish);
    EXPECT_TRUE(model->waitsForTransfers());
    EXPECT_EQ(resumed, 0);
    // A look that still finds one transfer must leave the relaunch held.
    ASSERT_TRUE(lookedAgain());
    EXPECT_EQ(resumed, 0);

    activeTransfers = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return resumed == 1; }, 10000));
    EXPECT_FALSE(model->waitsForTransfers());
    // Gives a second resume, if one had been posted, the chance to run before the count is read
    // again.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_EQ(resumed, 1) << "resumed once only";
}

TEST_F(RelaunchHold, TransfersThatEndedWhileAskingCostNoWait)
{
    activeTransfers = 3;
    ASSERT_TRUE(model->holdRelaunch(resume));
    // The question was asked with three transfers running. The answer makes the model count
    // afresh, so it finds none and resumes within the call, without a turn of the event loop.
    activeTransfers = 0;
    model->answerRelaunchQuestion(RelaunchAnswer::installWhenTransfersFinish);
    EXPECT_EQ(resumed, 1);
    EXPECT_FALSE(model->waitsForTransfers());
}

} // namespace
} // namespace corvane
