#pragma once

// The application model in a private home with its left side on "from" (a.txt, b.txt and the folder c) and
// its right side on "to" (A.TXT already there), the left side focused; "elsewhere" is an empty folder.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "tests/Corvane/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/QueueTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>

namespace corvane::test {

class TwoFoldersApp : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(home.home() / "from" / "a.txt", "alpha");
        writeFile(home.home() / "from" / "b.txt", "bravo");
        std::filesystem::create_directories(home.home() / "from" / "c");
        writeFile(home.home() / "to" / "A.TXT", "old");
        std::filesystem::create_directories(home.home() / "elsewhere");
        model = std::make_unique<AppModel>();
        show(left(), home.home() / "from");
        show(right(), home.home() / "to");
        model->sides().setFocusedPaneIsLeft(true);
    }

    static void show(PaneModel &pane, const std::filesystem::path &folder)
    {
        const QFuture<void> listed = pane.navigate(folder.string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
        ASSERT_NE(pane.content().kind, PaneContent::Kind::failed);
    }
    static void await(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000)) << "the action did not end";
    }
    // Waits until the queue has rows and all of them have finished.
    bool queueSettled() const { return test::queueSettled(model->queue()); }
    PaneModel &left() const { return model->sides().left().currentTab(); }
    PaneModel &right() const { return model->sides().right().currentTab(); }
    std::string at(const std::string &path) const { return (home.home() / path).string(); }
    std::string from(const std::string &name) const { return at("from/" + name); }

    AppHome home;
    TestApplication application;
    std::unique_ptr<AppModel> model;
};

} // namespace corvane::test
