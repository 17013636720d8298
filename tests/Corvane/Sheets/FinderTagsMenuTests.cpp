/*
 * Exercises the menu that puts colour tags on files and takes them off, together with the
 * FinderTags functions beneath it. The menu reads which tags its files carry after it has been
 * built, so the tests wait for marksRead() before they look at the ticks or choose a tag. The
 * outcome of a choice comes back through a callback: no value for success, a sentence for a
 * failure. Tags are set up and checked on real files through FinderTags, so the folder's file
 * system has to keep user attributes.
 */
#include "Corvane/Sheets/FinderTagsMenu.h"

#include "LocalFS/FinderTags.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

QStringList namesOf(const std::vector<FinderTags::Tag> &tags)
{
    QStringList names;
    for (const auto &tag : tags)
        names << tag.name;
    return names;
}

class FinderTagsMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a.txt", "b.txt"})
            std::ofstream(folder / name) << "x";
        // One file is enough to probe, as both lie in the same folder. Without user attributes no
        // tag could be stored, so the test is skipped.
        if (setxattr(path("a.txt").c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
        removexattr(path("a.txt").c_str(), "user.probe");
    }

    std::string path(const std::string &name) const { return (folder / name).string(); }

    // Chooses `tag` in a fresh menu over `paths` and waits for the report.
    std::optional<QString> choose(const QString &tag, const std::vector<std::string> &paths)
    {
        // The outer optional tells whether a report has come, the inner one what it said: a report
        // of success is an outer value that holds no text.
        std::optional<std::optional<QString>> reported;
        {
            FinderTagsMenu menu(paths, &context,
                                [&](std::optional<QString> text) { reported = std::move(text); });
            // Whether a choice adds or removes the tag depends on what the files carry, so the
            // marks have to be read first.
            EXPECT_TRUE(QTest::qWaitFor([&] { return menu.marksRead(); }));
            menu.tagAction(tag)->trigger();
        } // the report still arrives once the menu is gone
        EXPECT_TRUE(QTest::qWaitFor([&] { return reported.has_value(); }));
        // A report that never came also gives nullopt here, the same as success. The expectation
        // above is what tells the two apart.
        return reported.value_or(std::nullopt);
    }

    test::TestApplication application;
    // Handed to each menu along with the callback. It outlives the menu, which is why a report can
    // still arrive after the menu is destroyed.
    QObject context;
    test::TempFolder folder;
};

TEST(FinderTagList, TheSevenStandardTagsInLabelOrderWithFixedColours)
{
    // These tests do without the fixture, but pixmaps need a running GUI application, so they make
    // their own.
    test::TestApplication application;
    const auto &tags = FinderTags::list();
    EXPECT_EQ(namesOf(tags), (QStringList{"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"}));
    EXPECT_EQ(&tags, &FinderTags::list()) << "made once";
    for (const auto &tag : tags) {
        // A device ratio of 1.0 makes one point one pixel, so the pixel positions below hold on a
        // high-density screen too.
        const QImage swatch = tag.swatch.pixmap(QSize(12, 12), 1.0).toImage();
        ASSERT_EQ(swatch.size(), QSize(12, 12)) << tag.name.toStdString();
        EXPECT_EQ(swatch.pixelColor(6, 6), tag.colour) << tag.name.toStdString();
        EXPECT_EQ(swatch.pixelColor(0, 0).alpha(), 0) << "clear outside the circle";
        EXPECT_EQ(swatch.pixelColor(0, 6).alpha(), 0) << "inset by one point";
    }
}

// A label's number is its index in both lists, and the result is in the menu's order, not the
// labels'. With five colours only labels 0 to 4 have one, so Yellow (5) and Red (6) drop out as
// well. Label 0, "None", does not become a tag.
TEST(FinderTagList, ALabelBeyondEitherTableIsLeftOut)
{
    test::TestApplication application;
    const QStringList names{"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red"}; // no Orange (7)
    const QList<QColor> colours{Qt::black, Qt::gray,   Qt::green, Qt::magenta,
                                Qt::blue,  Qt::yellow, Qt::red,   Qt::white};
    EXPECT_EQ(namesOf(FinderTags::tagsFromLabels(names, colours)),
              (QStringList{"Red", "Yellow", "Green", "Blue", "Purple", "Gray"}));
    EXPECT_EQ(namesOf(FinderTags::tagsFromLabels(names, colours.mid(0, 5))),
              (QStringList{"Green", "Blue", "Purple", "Gray"}));
    EXPECT_TRUE(FinderTags::tagsFromLabels({}, {}).empty());
}

// A tick means that all the files carry the tag. Red is on both, Green on b.txt alone and Blue on
// neither, so only Red is ticked.
TEST_F(FinderTagsMenuTest, MarksTheTagsEveryItemCarries)
{
    ASSERT_EQ(FinderTags::setTag("Red", true, {path("a.txt"), path("b.txt")}), std::nullopt);
    ASSERT_EQ(FinderTags::setTag("Green", true, {path("b.txt")}), std::nullopt);
    FinderTagsMenu menu({path("a.txt"), path("b.txt")}, &context, [](std::optional<QString>) {});
    EXPECT_EQ(menu.title(), "Tags");
    ASSERT_EQ(menu.actions().size(), 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.marksRead(); }));
    EXPECT_TRUE(menu.tagAction("Red")->isChecked());
    EXPECT_FALSE(menu.tagAction("Green")->isChecked());
    EXPECT_FALSE(menu.tagAction("Blue")->isChecked());
    EXPECT_FALSE(menu.tagAction("Red")->icon().isNull());
}

// At first only b.txt is green. Choosing Green adds it to a.txt, as not all carry it; choosing it
// again finds it on both and clears both, including b.txt, which had it from the start.
TEST_F(FinderTagsMenuTest, ChoosingATagSomeCarryAddsItToAllAndAgainTakesItFromAll)
{
    const std::vector<std::string> both{path("a.txt"), path("b.txt")};
    ASSERT_EQ(FinderTags::setTag("Green", true, {path("b.txt")}), std::nullopt);
    EXPECT_EQ(choose("Green", both), std::nullopt);
    EXPECT_TRUE(FinderTags::allCarry("Green", both));
    EXPECT_EQ(choose("Green", both), std::nullopt);
    EXPECT_TRUE(FinderTags::tagNames(path("a.txt")).empty());
    EXPECT_TRUE(FinderTags::tagNames(path("b.txt")).empty());
}

// The dangling link cannot be tagged, but a.txt is tagged all the same and keeps its tag. The
// sentence names the failing entry without its folder.
TEST_F(FinderTagsMenuTest, AFailureComesBackAsTheSentence)
{
    fs::create_symlink(folder / "gone", folder / "dangling");
    EXPECT_EQ(choose("Blue", {path("a.txt"), path("dangling")}), "The tag could not be changed on dangling.");
    EXPECT_EQ(FinderTags::tagNames(path("a.txt")), std::vector<std::string>{"Blue"});
}

} // namespace
} // namespace corvane
