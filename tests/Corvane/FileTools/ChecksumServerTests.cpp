// The checksum tool on the test sshd (scripts/test-servers.sh) over SFTP. The server runs on this machine,
// so the standard tools check on the disk what the model saved through the server, and write there the
// checksum files the model then verifies through it.

#include "Corvane/FileTools/ChecksumModel.h"

#include "tests/Corvane/FileTools/ServerPaneTest.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/support/CommandOutput.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Algorithm = FileDigest::Algorithm;
using Kind = FileDigest::Outcome::Kind;

class ChecksumServerTest : public test::ServerPaneTest {
protected:
    ChecksumModel::Target target(const std::string &name) const { return {name, *folder / name}; }

    // Runs `command` by sh in the folder; its exit status, -1 when it did not run.
    int runTool(const QString &command) const
    {
        return test::exitCodeIn(folder->path(), {"sh", "-c", command.toStdString()});
    }

    static void runToEnd(ChecksumModel &model, void (ChecksumModel::*start)())
    {
        (model.*start)();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isWorking(); }, 60'000));
    }
};

TEST_F(ChecksumServerTest, SavedFilesPassTheStandardToolsAndAReplacedOneIsAskedAbout)
{
    folder->makeFile("a.txt", "alpha\n");
    folder->makeFile("big.bin", std::string(700'000, '\x5a'));
    folder->makeFile("with space", "");
    for (const auto &[algorithm, tool] :
         {std::pair{Algorithm::sha256, QString("sha256sum")}, std::pair{Algorithm::md5, QString("md5sum")}}) {
        ChecksumModel model(*pane, {target("a.txt"), target("big.bin"), target("with space")});
        model.setAlgorithm(algorithm);
        runToEnd(model, &ChecksumModel::hash);
        ASSERT_EQ(model.status(), "3 files hashed.");
        const auto place = model.destination();
        ASSERT_TRUE(place);
        EXPECT_EQ(test::awaitedValue(model.existingChecksumFile()), std::nullopt);
        EXPECT_EQ(test::awaitedValue(model.save()), std::nullopt);
        EXPECT_EQ(test::awaitedValue(model.existingChecksumFile()), QString::fromStdString(place->name));
        EXPECT_EQ(runTool(tool + " -c '" + QString::fromStdString(place->name) + "'"), 0)
            << tool.toStdString();
        // Saving again replaces the file.
        EXPECT_EQ(test::awaitedValue(model.save()), std::nullopt);
        EXPECT_EQ(runTool(tool + " -c '" + QString::fromStdString(place->name) + "'"), 0);
    }
}

TEST_F(ChecksumServerTest, VerifiesWhatTheStandardToolsWrote)
{
    folder->makeFile("same", "same");
    folder->makeFile("changed", "before");
    folder->makeFile("gone", "gone");
    for (const auto &[extension, tool] : {std::pair{"sha256", "sha256sum"}, std::pair{"md5", "md5sum"}}) {
        const std::string sums = std::string("sums.") + extension;
        ASSERT_EQ(runTool(QString("%1 same changed gone > %2").arg(tool, QString::fromStdString(sums))), 0);
        folder->giveToAccount(*folder / sums);
        folder->makeFile("changed", "after");
        std::filesystem::rename(*folder / "gone", *folder / "gone.away");

        ChecksumModel model(*pane, {target(sums)});
        ASSERT_TRUE(model.isVerifying());
        runToEnd(model, &ChecksumModel::verify);
        std::vector<Kind> kinds;
        for (const auto &each : model.verifications())
            kinds.push_back(each.outcome.kind);
        EXPECT_EQ(kinds, (std::vector<Kind>{Kind::matched, Kind::differed, Kind::missing})) << sums;
        EXPECT_EQ(model.status(), "1 matched, 1 differ, 1 missing.");

        folder->makeFile("changed", "before");
        std::filesystem::rename(*folder / "gone.away", *folder / "gone");
    }
}

} // namespace
} // namespace corvane
