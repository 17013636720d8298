#pragma once

// Rows in chosen states in a real queue model: each job is stored in the model's local queue with its items
// already in the states, bytes and verification levels asked for (a queue stores what it is given and starts
// nothing until the job is resumed), then the rows are refreshed. Removal rows come from a job of their own.
// Failures with a detail come from a real run instead (runFailingCopy), since only a run writes one.

#include "Corvane/Queue/QueueModel.h"
#include "TransferCore/StoredDate.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct FixtureItem {
    FixtureItem(std::string name, TransferState state = TransferState::queued,
                std::int64_t bytesConfirmed = 0, std::optional<std::int64_t> totalBytes = std::nullopt,
                VerificationLevel verification = VerificationLevel::unverified)
        : name(std::move(name)), state(state), bytesConfirmed(bytesConfirmed), totalBytes(totalBytes),
          verification(verification)
    {}

    std::string name;
    TransferState state;
    std::int64_t bytesConfirmed;
    std::optional<std::int64_t> totalBytes;
    VerificationLevel verification;
};

inline constexpr int queuePatienceMs = 60'000;

// Stores one job of `items` going from `sourceFolder` into `targetFolder` and refreshes the rows; false when
// storing failed or the rows never came. Returns the items' ids through `ids` when given.
inline bool enqueueFixture(QueueModel &model, const std::string &sourceFolder,
                           const std::string &targetFolder, const std::vector<FixtureItem> &items,
                           TransferOperation operation = TransferOperation::copy,
                           std::vector<Uuid> *ids = nullptr)
{
    TransferJob job;
    job.id = Uuid::random();
    job.operation = operation;
    job.destinationRoot = targetFolder;
    job.createdAt = currentDate();
    std::vector<TransferItem> stored;
    for (const FixtureItem &given : items) {
        TransferItem item;
        item.id = Uuid::random();
        item.jobID = job.id;
        item.sourcePath = sourceFolder + "/" + given.name;
        item.targetPath = targetFolder.empty()  ? given.name
                          : targetFolder == "/" ? "/" + given.name
                                                : targetFolder + "/" + given.name;
        item.state = given.state;
        item.verifiedOffset = given.bytesConfirmed;
        item.verificationLevel = given.verification;
        item.totalBytes = given.totalBytes;
        if (ids)
            ids->push_back(item.id);
        stored.push_back(std::move(item));
    }
    std::optional<bool> done;
    const JobHandle *handle = model.jobs().enqueueJob(job, stored, *model.transferQueues().queues().front());
    QObject::connect(handle, &JobHandle::ended, [&, handle] { done = handle->outcome().succeeded(); });
    if (!QTest::qWaitFor([&] { return done.has_value(); }, queuePatienceMs) || !*done)
        return false;
    bool refreshed = false;
    model.refreshRows([&] { refreshed = true; });
    return QTest::qWaitFor([&] { return refreshed; }, queuePatienceMs);
}

// Copies a file that is gone by the time the run starts, so that its row fails with the run's detail. Returns
// the row's id once it failed or needs attention, none when it never did.
inline std::optional<Uuid> runFailingCopy(QueueModel &model, const std::filesystem::path &sourceFolder,
                                          const std::filesystem::path &targetFolder, const std::string &name)
{
    std::filesystem::create_directories(sourceFolder);
    std::filesystem::create_directories(targetFolder);
    std::vector<Uuid> ids;
    if (!enqueueFixture(model, sourceFolder.string(), targetFolder.string(),
                        {{name, TransferState::queued, 0, 10}}, TransferOperation::copy, &ids))
        return std::nullopt;
    const QueueRow *row = model.row(ids[0]);
    model.transferQueues().queues().front()->resumeJob(row->jobID);
    const bool failed = QTest::qWaitFor(
        [&] {
            const QueueRow *now = model.row(ids[0]);
            return now &&
                   (now->state == TransferState::failed || now->state == TransferState::needsAttention);
        },
        queuePatienceMs);
    return failed ? std::optional<Uuid>(ids[0]) : std::nullopt;
}

} // namespace corvane::test
