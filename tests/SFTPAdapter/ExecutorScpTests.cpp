// The executor uploading to the test sshd over SCP: a new file arrives with the source's mode as far as the
// server's umask lets it (an executable script stays executable), announced with SCP's own mode field,
// since SCP has no way to change a mode afterwards.

#include "tests/SFTPAdapter/SCPTestServer.h"
#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include "LocalFS/LocalFileService.h"

#include <sstream>

namespace corvane::test {
namespace {

class ServerExecutorScpTest : public SCPServerTest, public testing::WithParamInterface<mode_t> {
protected:
    void SetUp() override
    {
        SCPServerTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        store->inner().saveJob(job);
    }

    TempFolder local;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(local / "corvane.sqlite");
    TransferJob job = [] {
        TransferJob made;
        made.id = Uuid::random();
        made.destination = Place::onServer(Endpoint{"localhost", 22, TransferProtocol::scp}, std::nullopt);
        made.destinationRoot = "/";
        made.createdAt = currentDate();
        return made;
    }();
};

TEST_P(ServerExecutorScpTest, UploadArrivesWithTheSourcesMode)
{
    const mode_t mode = GetParam();
    const std::string sourcePath = (local / "script.sh").string();
    writeFile(sourcePath, "#!/bin/sh\necho hi\n", mode);
    const TransferItem item = newTransferItem(job.id, sourcePath, path("script.sh"));
    store->inner().saveItems(std::span(&item, 1));
    const Endpoint endpoint{host_, port_, TransferProtocol::scp};
    TransferExecutor executor = TransferExecutor::overServices(
        std::make_shared<LocalFileService>(), session_,
        {Location::thisMachine(), Location::onServer(endpoint)}, store, std::make_shared<RecordingSink>());

    EXPECT_EQ(
        executor.execute(item, ConflictPolicy::ask, TransferOperation::copy, TransferDirection::upload, {}),
        TransferOutcome::completed(VerificationLevel::sizeChecked));

    EXPECT_EQ(readFile(path("script.sh")), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(modeOf(path("script.sh")), mode);
}

// rwxr--r--, rwxr-x---, and two without execute bits, one of them private.
INSTANTIATE_TEST_SUITE_P(Modes, ServerExecutorScpTest, testing::Values(0744, 0750, 0640, 0600),
                         [](const testing::TestParamInfo<mode_t> &info) {
                             std::ostringstream name;
                             name << "Mode" << std::oct << info.param;
                             return name.str();
                         });

} // namespace
} // namespace corvane::test
