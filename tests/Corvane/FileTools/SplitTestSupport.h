#pragma once

// What the split sheet's tests share: a pane over a folder of files and a destination pane over another
// folder, both on the local disk through a service that can hold the opening of a file, and a sheet opened
// for one of the files with its reports recorded.

#include "Corvane/FileTools/SplitSheet.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/FileTools/HeldReadService.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/support/ArchiveFixtures.h"

#include <filesystem>

namespace corvane::test {

class SplitSheetTest : public PaneTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(sourceFolder);
        std::filesystem::create_directories(destinationFolder);
        pane = std::make_unique<PaneModel>("Source", held, sourceFolder.string(), *defaults);
        destination = std::make_unique<PaneModel>("Destination", std::make_shared<LocalFileService>(),
                                                  destinationFolder.string(), *defaults);
        ASSERT_TRUE(finishes(destination->navigation().reload(false)));
    }

    // Makes the file, lists the source pane and puts the cursor on the file.
    RemoteEntry fileUnderCursor(const std::string &name, const std::string &contents)
    {
        writeFile(sourceFolder / name, contents);
        EXPECT_TRUE(finishes(pane->navigation().reload(false)));
        pane->selection().focusEntry(name);
        return fileEntry(name, static_cast<std::int64_t>(contents.size()));
    }

    SplitSheet &open(RemoteEntry entry)
    {
        sheet = std::make_unique<SplitSheet>(
            std::move(entry), *pane, *destination,
            [this](std::optional<QString> failure) { reports.push_back(std::move(failure)); });
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return *sheet;
    }

    bool reported() const
    {
        return QTest::qWaitFor([&] { return !reports.empty(); }, 30'000);
    }

    TempFolder folder;
    const std::filesystem::path sourceFolder = folder / "Source";
    const std::filesystem::path destinationFolder = folder / "Parts";
    std::shared_ptr<HeldReadService> held = std::make_shared<HeldReadService>();
    std::unique_ptr<PaneModel> pane;
    std::unique_ptr<PaneModel> destination;
    std::unique_ptr<SplitSheet> sheet;
    std::vector<std::optional<QString>> reports;
};

} // namespace corvane::test
