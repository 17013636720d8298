#pragma once

// What the listing-area tests and screenshots share: an application model in a private home, its left pane
// pointed at a folder of the test's own, and pictures written there at test time.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/ThumbnailCache.h"
#include "Corvane/Panes/ArrivingList.h"
#include "Corvane/Panes/PaneListingArea.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::test {

// Writes a picture of `size` filled with `color` (a darker band across its top) in the format its
// extension names.
inline void writePicture(const std::filesystem::path &path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    for (int y = 0; y < size.height() / 5; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, color.darker(160));
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
}

inline void writeText(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class ListingAreaFixture : public ::testing::Test {
protected:
    // The process-wide cache starts empty for each test and is emptied while this test's application is
    // still there to release its pictures.
    void SetUp() override { ThumbnailCache::shared().clear(); }
    void TearDown() override { ThumbnailCache::shared().clear(); }

    // Lists `folder` in the left pane and waits until the listing is there.
    void listFolder(PaneModel &target)
    {
        const QFuture<void> listed = target.navigation().navigate(folder.path().string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 5000));
    }

    AppHome home;
    TestApplication application;
    TempFolder folder;
    AppModel model;
    PaneModel &pane = model.sides().left().currentTab();

    // The models a listing area of `model` is given.
    PaneListingArea::Models areaModels()
    {
        return {model.sides(), model.paneRequests(), model.preferences(), model.styling(),
                ArrivingList::maker(model.queue())};
    }
};

} // namespace corvane::test
