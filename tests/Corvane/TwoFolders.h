#pragma once

// Two folders of a private home shown in the two sides: the left side on "from" (a.txt, b.txt and the folder
// c), the right side on "to" (A.TXT already there), the left side focused; "elsewhere" is an empty folder.
// TwoFolders shows them in two sides of its own, for the widgets given only the sides; TwoFoldersApp
// (TwoFoldersApp.h) in a whole application model, for the tests that transfer between them.

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/TwoSides.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

namespace corvane::test {

class TwoFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(home.home() / "from" / "a.txt", "alpha");
        writeFile(home.home() / "from" / "b.txt", "bravo");
        std::filesystem::create_directories(home.home() / "from" / "c");
        writeFile(home.home() / "to" / "A.TXT", "old");
        std::filesystem::create_directories(home.home() / "elsewhere");
        PaneSides &made = makeSides();
        show(made.left().currentTab(), home.home() / "from");
        show(made.right().currentTab(), home.home() / "to");
        made.setFocusedPaneIsLeft(true);
    }

    // Makes the sides, once the folders are there, and gives them.
    virtual PaneSides &makeSides() = 0;
    virtual PaneSides &sides() const = 0;

    static void show(PaneModel &pane, const std::filesystem::path &folder)
    {
        const QFuture<void> listed = pane.navigation().navigate(folder.string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
        ASSERT_NE(pane.entries().content().kind, PaneContent::Kind::failed);
    }
    static void await(const QFuture<void> &future)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000)) << "the action did not end";
    }
    PaneModel &left() const { return sides().left().currentTab(); }
    PaneModel &right() const { return sides().right().currentTab(); }
    std::string at(const std::string &path) const { return (home.home() / path).string(); }
    std::string from(const std::string &name) const { return at("from/" + name); }

    AppHome home;
    TestApplication application;
};

class TwoFolders : public TwoFoldersTest {
protected:
    PaneSides &makeSides() override
    {
        panes = std::make_unique<TwoSides>(home.home());
        return panes->sides;
    }
    PaneSides &sides() const override { return panes->sides; }

    std::unique_ptr<TwoSides> panes;
};

} // namespace corvane::test
