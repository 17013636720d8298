#pragma once

// What the synchronisation sheet's tests share: two folders of this computer behind a file service that can
// hold its listings (a scan) or its stats (the re-check before a run), a real model over them, and a sheet
// whose runs are recorded instead of queued.

#include "Corvane/Sync/SyncSheet.h"
#include "tests/Corvane/Sync/SyncTestSupport.h"
#include "tests/support/LocalDiskPassThrough.h"
#include "tests/support/TempFolder.h"

#include <QPushButton>

#include <condition_variable>
#include <mutex>

namespace corvane::test {

// The local disk, whose listings and stats wait while the test holds them.
class HoldingDisk final : public LocalDiskPassThrough {
public:
    enum class Calls { listings, stats };

    void hold(Calls calls)
    {
        std::lock_guard lock(mutex_);
        (calls == Calls::listings ? holdListings_ : holdStats_) = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            holdListings_ = holdStats_ = false;
        }
        changed_.notify_all();
    }
    // Turns the event loop until a held call waits.
    bool awaitHeldCall()
    {
        return QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex_);
                return waiting_ > 0;
            },
            syncPatienceMs);
    }

    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        pass(holdListings_);
        return LocalDiskPassThrough::listDirectory(path, stop);
    }
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override
    {
        pass(holdListings_);
        return LocalDiskPassThrough::listDirectoryLenient(path, stop);
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        pass(holdStats_);
        return LocalDiskPassThrough::stat(path, stop);
    }

private:
    void pass(const bool &held)
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [&] { return !held; });
        --waiting_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdListings_ = false;
    bool holdStats_ = false;
    int waiting_ = 0;
};

class SyncSheetTest : public PaneTest {
protected:
    SyncSheetTest()
    {
        fs::create_directories(leftRoot);
        fs::create_directories(rightRoot);
    }
    ~SyncSheetTest() override { disk->release(); }

    // A sheet over a new model of the two folders, shown.
    std::unique_ptr<SyncSheet> makeSheet(std::shared_ptr<const TextAssistant> assistant = nullptr)
    {
        leftPane = std::make_unique<PaneModel>("Left", disk, leftRoot.string(), *defaults);
        rightPane = std::make_unique<PaneModel>("Right", disk, rightRoot.string(), *defaults);
        model = std::make_shared<SyncModel>(*leftPane, *rightPane, nullptr);
        auto sheet = std::make_unique<SyncSheet>(
            model,
            [this](std::vector<SyncPlan::Entry> entries, std::int64_t leftOut) {
                oneWayRuns.push_back({std::move(entries), leftOut});
            },
            [this](TwoWaySync::Work work, std::int64_t leftOut) {
                bothWaysRuns.push_back({std::move(work), leftOut});
            },
            lazyAssistantState(assistant));
        sheet->show();
        return sheet;
    }

    static bool scanned(SyncSheet &sheet)
    {
        sheet.scanButton()->click();
        return QTest::qWaitFor([&] { return sheet.model().found().scanned && !sheet.model().isWorking(); },
                               syncPatienceMs);
    }

    // Presses "Synchronise" and waits until the run has been handed over or refused.
    static bool synchronised(SyncSheet &sheet)
    {
        sheet.synchroniseButton()->click();
        return QTest::qWaitFor([&] { return !sheet.model().isStarting(); }, syncPatienceMs);
    }

    TempFolder temp;
    fs::path leftRoot = temp / "left";
    fs::path rightRoot = temp / "right";
    std::shared_ptr<HoldingDisk> disk = std::make_shared<HoldingDisk>();
    std::unique_ptr<PaneModel> leftPane;
    std::unique_ptr<PaneModel> rightPane;
    std::shared_ptr<SyncModel> model;
    std::vector<std::pair<std::vector<SyncPlan::Entry>, std::int64_t>> oneWayRuns;
    std::vector<std::pair<TwoWaySync::Work, std::int64_t>> bothWaysRuns;
};

} // namespace corvane::test
