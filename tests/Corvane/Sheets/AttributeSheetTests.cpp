/*
 * Exercises the sheet that changes permissions and modification dates on a set of selected
 * entries, through its widgets and the change it hands over. Each test builds a sheet through the
 * fixture, works its boxes and menus, then reads the sheet's state or what the fixture's callback
 * collected in handed. Folder counts go through a listing service that holds requests until the
 * test answers them, so the state in mid-count can be checked. Applied changes and finished counts
 * arrive through the event loop, so a test has to let events run before it looks for them.
 */
#include "Corvane/Sheets/AttributeSheet.h"

#include "Corvane/Widgets/BusyIndicator.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/HeldListingService.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace corvane {
namespace {

using BitChange = AttributeChange::BitChange;
using Kind = RemoteEntry::Kind;
using Target = AttributeChange::Target;

// Runs in the same order as AttributeChange::Mask::fields and the sheet's numbered menus. The
// tests use one index for all three, so a change of order has to be made in each.
const char *const bitNames[] = {"Owner Read",  "Owner Write",  "Owner Execute",
                                "Group Read",  "Group Write",  "Group Execute",
                                "Others Read", "Others Write", "Others Execute"};

RemoteEntry entry(std::string name, Kind kind)
{
    return RemoteEntry{std::move(name), kind, {}, {}, {}};
}

// The path is built from the name, so the target "docs" is listed as /data/docs. An entry without
// a path has to be written out as a Target by hand.
Target target(const std::string &name, Kind kind)
{
    return Target{entry(name, kind), "/data/" + name};
}

class AttributeSheetTest : public testing::Test {
protected:
    test::TestApplication application;
    std::shared_ptr<test::HeldListingService> service = std::make_shared<test::HeldListingService>();
    std::vector<AttributeChange> handed;

    // Runs before the members are destroyed and releases listings that a test left unanswered, so
    // that a worker still waiting on one can end.
    ~AttributeSheetTest() override { service->releaseEverything(); }

    // The factory lambda holds its own shared pointer to the service, which keeps the service
    // alive as long as the lambda. The callback captures the fixture and appends to handed, so it
    // must not be called once the fixture is gone.
    std::unique_ptr<AttributeSheet> sheet(std::vector<Target> targets,
                                          const Place &place = Place::thisMachine())
    {
        return std::make_unique<AttributeSheet>(
            std::move(targets), [service = service] { return service; }, place,
            [this](AttributeChange change) { handed.push_back(std::move(change)); });
    }

    // A failed ASSERT leaves this helper and not the test that called it: the failure is recorded
    // and the test goes on.
    static void show(AttributeSheet &sheet)
    {
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }

    // findText gives -1 for a word the menu lacks. Stopping there keeps setCurrentIndex(-1) from
    // clearing the menu.
    static void choose(QComboBox *choice, const QString &word)
    {
        const int index = choice->findText(word);
        ASSERT_GE(index, 0) << word.toStdString();
        choice->setCurrentIndex(index);
    }
};

TEST_F(AttributeSheetTest, OpensAskingForNothing)
{
    const auto opened =
        sheet({target("a.txt", Kind::file), target("b", Kind::directory), target("c.txt", Kind::file)});
    EXPECT_EQ(opened->windowTitle(), "Change attributes of 3 items");
    EXPECT_EQ(opened->countLabel()->text(), "3 selected items; count what is underneath before applying.");
    for (int index = 0; index < 9; ++index) {
        QComboBox *choice = opened->bitChoice(bitNames[index]);
        // Looking a menu up by its name and by its number has to lead to the same widget.
        ASSERT_EQ(choice, opened->bitChoice(index)) << bitNames[index];
        ASSERT_EQ(choice->count(), 3);
        EXPECT_EQ(choice->itemText(0), "leave");
        EXPECT_EQ(choice->itemText(1), "add");
        EXPECT_EQ(choice->itemText(2), "remove");
        EXPECT_EQ(choice->currentIndex(), 0);
    }
    EXPECT_FALSE(opened->dateBox()->isChecked());
    // isHidden rather than isVisible, because this sheet is not shown: every child of an unshown
    // window is invisible, while isHidden tells whether the row itself was hidden.
    EXPECT_TRUE(opened->dateRow()->isHidden());
    EXPECT_FALSE(opened->recursiveBox()->isChecked());
    EXPECT_TRUE(opened->filesBox()->isChecked());
    EXPECT_TRUE(opened->foldersBox()->isChecked());
    EXPECT_FALSE(opened->filesBox()->isEnabled());
    EXPECT_FALSE(opened->foldersBox()->isEnabled());
    EXPECT_FALSE(opened->confirmButton()->isEnabled());
    EXPECT_EQ(opened->serverNote(), nullptr);
    EXPECT_EQ(opened->change(), AttributeChange{});

    const auto onServer =
        sheet({target("a.txt", Kind::file)},
              Place::onServer(Endpoint{"files.example", 22, TransferProtocol::sftp}, std::nullopt));
    ASSERT_NE(onServer->serverNote(), nullptr);
    EXPECT_EQ(onServer->serverNote()->text(),
              "A server may allow one of these and not the other. Anything it has not said it can do is not "
              "attempted, and the report says which.");
}

// Takes each menu through add, remove and leave. An added bit shows when the mask is applied to
// mode 0, a removed one when it is applied to 0777: for a bit of 0200, removing it must leave
// 0577.
TEST_F(AttributeSheetTest, EveryMenuSetsItsOwnBitAndEnablesApply)
{
    const auto opened = sheet({target("a.txt", Kind::file)});
    for (int index = 0; index < 9; ++index) {
        const std::uint16_t bit = AttributeChange::Mask::fields[static_cast<std::size_t>(index)].first;
        choose(opened->bitChoice(index), "add");
        EXPECT_EQ(opened->change().mask.applyingPermissions(0), bit) << bitNames[index];
        EXPECT_TRUE(opened->confirmButton()->isEnabled()) << bitNames[index];
        choose(opened->bitChoice(index), "remove");
        EXPECT_EQ(opened->change().mask.applyingPermissions(0777), 0777 & ~bit) << bitNames[index];
        // Back to "leave" before the next menu, or this bit's removal would still show in the next
        // round's check against 0777. It also proves that Apply goes off again once nothing is
        // asked for.
        choose(opened->bitChoice(index), "leave");
        EXPECT_FALSE(opened->confirmButton()->isEnabled()) << bitNames[index];
    }
}

TEST_F(AttributeSheetTest, TheDateToggleShowsThePickerAndAloneEnablesApply)
{
    const auto opened = sheet({target("a.txt", Kind::file)});
    opened->recursiveBox()->click();
    EXPECT_FALSE(opened->confirmButton()->isEnabled()) << "recursion alone changes nothing";
    opened->dateBox()->click();
    EXPECT_FALSE(opened->dateRow()->isHidden());
    EXPECT_TRUE(opened->confirmButton()->isEnabled());
    // change() leaves the date out even while the box is ticked; changeToApply() is the one that
    // fills it in.
    EXPECT_FALSE(opened->change().modificationDate) << "the date lives only in the change handed over";
    EXPECT_TRUE(opened->changeToApply().modificationDate);
    opened->dateBox()->click();
    EXPECT_TRUE(opened->dateRow()->isHidden());
    EXPECT_FALSE(opened->confirmButton()->isEnabled());
}

// Runs the same edit without and with the date box ticked, and compares the whole change that
// reaches the callback.
TEST_F(AttributeSheetTest, ApplyClosesFirstAndHandsOverTheDateOnlyWhenAsked)
{
    const QDateTime chosen(QDate(2024, 3, 31), QTime(20, 15));
    for (const bool withDate : {false, true}) {
        handed.clear();
        const auto opened = sheet({target("a.txt", Kind::file), target("b", Kind::directory)});
        show(*opened);
        choose(opened->bitChoice("Group Write"), "remove");
        // Set in both rounds, so the round without the date proves that a value in the picker is
        // not handed over unless the box is ticked.
        opened->dateEdit()->setDateTime(chosen);
        if (withDate)
            opened->dateBox()->click();
        opened->recursiveBox()->click();
        // The folders box starts ticked, so this click clears it. It is enabled only because
        // recursion was switched on just before; a click on a disabled box does nothing.
        opened->foldersBox()->click();
        QTest::keyClick(opened.get(), Qt::Key_Return);
        EXPECT_FALSE(opened->isVisible());
        EXPECT_TRUE(handed.empty()) << "handed over only from the event loop, after the sheet closed";
        // qWaitFor runs the event loop, which is what lets the handover happen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.empty(); }));
        ASSERT_EQ(handed.size(), 1U);
        AttributeChange::Mask mask;
        mask.groupWrite = BitChange::remove;
        // Built from the same instant as the picker's local time, so the expected date holds in
        // whatever time zone the test runs.
        const std::optional<Date> date = withDate
                                             ? std::optional(toDate(std::chrono::system_clock::time_point{
                                                   std::chrono::milliseconds{chosen.toMSecsSinceEpoch()}}))
                                             : std::nullopt;
        // Recursion and files are true, folders false, as the clicks above left them.
        EXPECT_EQ(handed[0], (AttributeChange{mask, date, true, true, false})) << withDate;
    }
}

TEST_F(AttributeSheetTest, EscapeAppliesNothing)
{
    const auto opened = sheet({target("a.txt", Kind::file)});
    show(*opened);
    // A change is chosen first, so that there is something Escape could wrongly hand over.
    choose(opened->bitChoice("Owner Execute"), "add");
    QTest::keyClick(opened.get(), Qt::Key_Escape);
    EXPECT_FALSE(opened->isVisible());
    // Checking handed straight after the key would prove nothing, since even an applied change
    // arrives later through the event loop.
    ASSERT_TRUE(test::postedWorkDelivered());
    EXPECT_TRUE(handed.empty());
}

// Follows one count through two held listings. "flat" is a folder without a path, so it cannot be
// listed, and the first request is for docs. Symlinks are neither counted nor followed, and with
// folders off "flat", "docs" and "sub" add nothing themselves, which leaves four files.
TEST_F(AttributeSheetTest, CountWalksOffTheGuiThreadAndKeepsItsTotalUntilAskedAgain)
{
    const auto opened =
        sheet({target("top.txt", Kind::file), target("link", Kind::symlink),
               Target{entry("flat", Kind::directory), std::nullopt}, target("docs", Kind::directory)});
    show(*opened);
    opened->recursiveBox()->click();
    opened->foldersBox()->click(); // files only: the selected folder itself is not counted
    opened->countButton()->click();
    EXPECT_TRUE(opened->isCounting());
    EXPECT_FALSE(opened->countingIndicator()->isHidden());
    EXPECT_FALSE(opened->countButton()->isEnabled());

    // The walk asks from another thread, so the test waits for the request before it reads the
    // path. The second request can come only after the first is answered, because "sub" is found
    // in that answer.
    ASSERT_TRUE(service->awaitListings(1));
    EXPECT_EQ(service->listedPath(0), "/data/docs");
    service->answerListing(0, ListingResult{{entry("one", Kind::file), entry("two", Kind::file),
                                             entry("sub", Kind::directory), entry("to-one", Kind::symlink)},
                                            0});
    ASSERT_TRUE(service->awaitListings(2));
    EXPECT_EQ(service->listedPath(1), "/data/docs/sub");
    // One answered folder does not end the count while a folder found inside it is still open.
    EXPECT_TRUE(opened->isCounting());
    service->answerListing(1, ListingResult{{entry("three", Kind::file)}, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isCounting(); }));
    // top.txt, then one, two and three inside docs.
    EXPECT_EQ(opened->affected(), 4);
    EXPECT_EQ(opened->countLabel()->text(), "4 items would be changed.");
    EXPECT_TRUE(opened->countingIndicator()->isHidden());
    EXPECT_TRUE(opened->countButton()->isEnabled());

    // Both clicks change what a count would cover, yet the old total stays and no third listing is
    // asked for until the count button is pressed again.
    opened->foldersBox()->click();
    opened->recursiveBox()->click();
    EXPECT_EQ(opened->countLabel()->text(), "4 items would be changed.");
    EXPECT_EQ(service->listingCount(), 2U);
}

// The order of the clicks matters: the files box can be changed only while recursion is on, and
// switching recursion off then greys it without ticking it again.
TEST_F(AttributeSheetTest, FilesSwitchedOffKeepsItsEffectWhileGreyedOut)
{
    const auto opened = sheet({target("top.txt", Kind::file), target("docs", Kind::directory)});
    show(*opened);
    opened->recursiveBox()->click();
    opened->filesBox()->click();
    opened->recursiveBox()->click();
    EXPECT_FALSE(opened->filesBox()->isChecked());
    EXPECT_FALSE(opened->filesBox()->isEnabled());
    EXPECT_FALSE(opened->change().applies(Kind::file));
    opened->countButton()->click();
    // Without recursion nothing is walked: only the selected folder counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->isCounting(); }));
    // Only docs counts. top.txt is left out because the files box still applies to the selected
    // entries themselves.
    EXPECT_EQ(opened->affected(), 1);
    EXPECT_EQ(service->listingCount(), 0U);
}

// Destroys the sheet while its listing is still held, then lets the listing finish. The result
// must not reach the destroyed sheet or the callback.
TEST_F(AttributeSheetTest, ACountEndingAfterTheSheetIsGoneGoesNowhere)
{
    auto opened = sheet({target("docs", Kind::directory)});
    show(*opened);
    opened->recursiveBox()->click();
    opened->countButton()->click();
    ASSERT_TRUE(service->awaitListings(1));
    opened->reject();
    opened.reset();
    service->answerListing(0, ListingResult{{entry("one", Kind::file)}, 0});
    // Workers have to end before the events are processed, so that a result they post on the way
    // out is delivered within the test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(handed.empty());
}

} // namespace
} // namespace corvane
