#include "Corvane/Pane/PaneTabState.h"
#pragma once

// A pane over a HeldListingService: the test answers each listing when it chooses.

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "tests/Corvane/HeldListingService.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class GatedPaneTest : public test::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        service = std::make_shared<test::HeldListingService>();
        PaneFactories factories;
        // Every pane on this computer watches the test's own folder, whatever its location.
        factories.watcher = [this](const std::string &, std::function<void()> changed) {
            ++watchersMade;
            return DirectoryWatcher::make(QString::fromStdString(watchedFolder.path().string()),
                                          std::move(changed));
        };
        pane = std::make_unique<PaneModel>("Local", service, "/srv", *defaults, std::move(factories));
        pane->tabState().setOnLocationChange([this] { ++locationChanges; });
        pane->tabState().setOnMoved([this](const std::string &from, const std::string &to) {
            moves.push_back({from, to});
        });
    }

    void TearDown() override
    {
        service->releaseEverything();
        pane.reset();
    }

    // Waits for the pane's latest listing and answers it (and any other still waiting) with `entries`.
    void answerWith(std::vector<RemoteEntry> entries, const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return service->listingCount() > answered; }, 5000));
        answered = service->listingCount();
        service->answerPendingListings(test::listingOf(std::move(entries)));
        ASSERT_TRUE(test::finishes(future));
    }

    void load(std::vector<RemoteEntry> entries)
    {
        answerWith(std::move(entries), pane->navigation().reload(false));
    }

    std::vector<std::string> visibleNames() const { return pane->entries().visibleEntries().names; }

    TempFolder watchedFolder;
    std::shared_ptr<test::HeldListingService> service;
    std::unique_ptr<PaneModel> pane;
    std::size_t answered = 0;
    int watchersMade = 0;
    int locationChanges = 0;
    std::vector<std::pair<std::string, std::string>> moves;
};

} // namespace corvane::test
