// The volumes model over volumes a test hands it: which volume holds a path, the free-space text, silent
// equal reloads, the eject's refusal by the queue's busy paths; and the volumes menu's items and labels.

#include "Corvane/Volumes/VolumesMenu.h"
#include "Corvane/Volumes/VolumesModel.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace corvane {
namespace {

using Volume = VolumesModel::Volume;

// Builds one entry for the tests, with `path` filling two fields, which is why it is copied and
// only `name` is moved. The total is twice the free count, so 1'500'000 free gives a total of
// 3'000'000. The condition asks whether `free` holds a value, not whether it is non-zero: a count
// of 0 gives a total of 0, and an absent count leaves the total absent too.
Volume volume(std::string path, std::string name, std::optional<std::int64_t> free = std::nullopt,
              bool ejectable = false)
{
    return Volume{path,
                  std::move(name),
                  path,
                  free,
                  free ? std::optional<std::int64_t>(*free * 2) : std::nullopt,
                  ejectable,
                  false};
}

// The tests pick entries by position, so the order matters: [1] is the only ejectable one, [2] is
// nested inside it, and [3] has no free count. The last two share a path on purpose, so that only
// their order can decide between them.
const std::vector<Volume> machine{
    volume("/", "Root", 50'000'000'000),
    volume("/media/ana/STICK", "STICK", 0, true),
    volume("/media/ana/STICK/inner", "Inner", 1'500'000),
    volume("/mnt/data", "data"),
    volume("/mnt/data", "data again"),
};

// A model whose volumes come from the test; its eject records what it was asked and answers `ejectAnswer`.
class VolumesModelTest : public testing::Test {
protected:
    // Returns only once the model's first read has arrived, so each test starts from the full list
    // and its signal spies miss that first load. The check is an EXPECT because a gtest ASSERT
    // returns from the function, which a constructor does not allow.
    VolumesModelTest()
    {
        VolumesModel::Sources sources;
        // The read can run on a pool thread while the test changes `listed`, so the copy is made
        // under the mutex.
        sources.read = [this] {
            std::lock_guard lock(mutex);
            ++reads;
            return listed;
        };
        // The path is recorded before the answer is given, so a test can tell an eject that failed
        // here from one the model refused without calling the source. An empty answer stands for
        // success.
        sources.eject = [this](const Volume &volume) {
            std::lock_guard lock(mutex);
            ejected.push_back(volume.path);
            return ejectAnswer;
        };
        model = std::make_unique<VolumesModel>(std::move(sources));
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->volumes() == machine; }));
    }
    // The order counts: with the model gone nothing can ask for another read, so waiting for the
    // pool afterwards covers the last one.
    ~VolumesModelTest() override
    {
        // A read the model asked for last may still run on the pool, and it reads this fixture's list.
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
        // Taken once more so that the thread checker, which does not see the pool's wait, sees that read end
        // before the list goes.
        const std::lock_guard lock(mutex);
    }

    // Waits with the event loop running, then hands back the answer. A timeout is only recorded as
    // a failure; `result()` would then block until the future finishes.
    std::optional<QString> ejectAndWait(const Volume &volume, const std::vector<std::string> &busy)
    {
        auto future = model->eject(volume, busy);
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }));
        return future.result();
    }

    // Declared first, so it exists before the model is built and goes after every other member.
    test::TestApplication application;
    // Guards the list and the eject record, which the two sources touch from other threads than
    // the test's own.
    std::mutex mutex;
    std::vector<Volume> listed = machine;
    int reads = 0;
    std::vector<std::string> ejected;
    std::optional<QString> ejectAnswer;
    std::unique_ptr<VolumesModel> model;
};

// `name` becomes part of the gtest test name, so it may hold only letters, digits and underscores.
struct ContainingRow {
    const char *name;
    const char *path;
    const char *volumeName; // empty: none
};

class VolumeContainingTest : public VolumesModelTest, public testing::WithParamInterface<ContainingRow> {};

TEST_P(VolumeContainingTest, FindsTheLongestEnclosingVolume)
{
    // No volume is turned into an empty name, so one comparison serves both the rows with a volume
    // and the row without.
    const auto found = model->volumeContaining(GetParam().path);
    EXPECT_EQ(found ? found->name : std::string(), GetParam().volumeName);
}

// "/media/ana/STICKER/x" begins with the text "/media/ana/STICK", but the match ends in the middle
// of a folder name, so only "/" encloses it. For "/mnt/data/x" two entries match at equal length
// and the earlier one wins. "media/ana" lacks the leading slash, so not even the root holds it.
INSTANTIATE_TEST_SUITE_P(Paths, VolumeContainingTest,
                         testing::Values(ContainingRow{"mountPathItself", "/media/ana/STICK", "STICK"},
                                         ContainingRow{"inside", "/media/ana/STICK/photos/a.jpg", "STICK"},
                                         ContainingRow{"nestedVolume", "/media/ana/STICK/inner/x", "Inner"},
                                         ContainingRow{"nameMerelyExtended", "/media/ana/STICKER/x", "Root"},
                                         ContainingRow{"firstOfEqualPaths", "/mnt/data/x", "data"},
                                         ContainingRow{"root", "/", "Root"},
                                         ContainingRow{"caseMatters", "/MEDIA/ana/STICK", "Root"},
                                         ContainingRow{"relativePath", "media/ana", ""}),
                         [](const testing::TestParamInfo<ContainingRow> &info) { return info.param.name; });

TEST_F(VolumesModelTest, AnEqualReloadIsSilentAndADifferenceIsTold)
{
    QSignalSpy changes(model.get(), &VolumesModel::volumesChanged);
    // `reloaded` comes after each reload, changed or not. Waiting for it is what gives the zero
    // count of `volumesChanged` a meaning: the reload is over, not merely still under way.
    QSignalSpy reloads(model.get(), &VolumesModel::reloaded);
    model->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() == 1; }));
    EXPECT_EQ(changes.count(), 0);

    {
        std::lock_guard lock(mutex);
        // One field of one entry goes from 0 to 1, which is enough for the lists to differ.
        listed[1].freeBytes = 1;
    }
    model->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() == 2; }));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model->volumes()[1].freeBytes, 1);
}

TEST_F(VolumesModelTest, FreeSpaceIsAFileStyleCountWithZeroInWords)
{
    // Units are steps of 1000, so 50'000'000'000 bytes read as 50 GB. Zero is a known amount and
    // gets words, while an absent count gives no text at all.
    EXPECT_EQ(VolumesModel::freeSpaceText(machine[0]), QStringLiteral("50 GB"));
    EXPECT_EQ(VolumesModel::freeSpaceText(machine[1]), QStringLiteral("Zero bytes"));
    EXPECT_EQ(VolumesModel::freeSpaceText(machine[3]), std::nullopt);
}

struct EjectRow {
    const char *name;
    std::vector<std::string> busy;
    const char *refusal; // empty: the eject goes on to the system
};

class VolumeEjectTest : public VolumesModelTest, public testing::WithParamInterface<EjectRow> {};

TEST_P(VolumeEjectTest, RefusesWhileTheQueueWorksOnTheVolume)
{
    const auto answer = ejectAndWait(machine[1], GetParam().busy);
    // Looks at the first character of the text, so an empty refusal takes the else branch.
    if (*GetParam().refusal) {
        EXPECT_EQ(answer, QString::fromUtf8(GetParam().refusal));
        // A refusal is decided before the source is called, so nothing may have been recorded.
        EXPECT_TRUE(ejected.empty());
    } else {
        EXPECT_EQ(answer, std::nullopt);
        EXPECT_EQ(ejected, std::vector<std::string>{"/media/ana/STICK"});
    }
}

// The message names the last part of the first busy path that lies on the volume: "/home/ana/x" is
// passed over, "big.mov" is named, and "other" behind it is not. When the busy path is the mount
// point itself, its last part is STICK, hence the doubled name.
INSTANTIATE_TEST_SUITE_P(
    BusyPaths, VolumeEjectTest,
    testing::Values(EjectRow{"nothingBusy", {}, ""},
                    EjectRow{
                        "siblingWhoseNameExtendsTheVolume", {"/media/ana/STICKER/a.txt", "/home/ana/b"}, ""},
                    EjectRow{"fileOnTheVolume",
                             {"/home/ana/x", "/media/ana/STICK/photos/big.mov", "/media/ana/STICK/other"},
                             "The queue is still working on big.mov, which is on STICK."},
                    EjectRow{"theVolumeItself",
                             {"/media/ana/STICK"},
                             "The queue is still working on STICK, which is on STICK."}),
    [](const testing::TestParamInfo<EjectRow> &info) { return info.param.name; });

TEST_F(VolumesModelTest, ASuccessfulEjectReloadsAndAFailureDoesNot)
{
    QSignalSpy reloads(model.get(), &VolumesModel::reloaded);
    ejectAnswer = QStringLiteral("Target is busy");
    EXPECT_EQ(ejectAndWait(machine[1], {}), QStringLiteral("Target is busy"));
    // A reload wrongly started by the failure would need time to show, so background work must
    // settle before the count is taken.
    ASSERT_TRUE(test::backgroundWorkSettled());
    EXPECT_EQ(reloads.count(), 0);

    ejectAnswer.reset();
    {
        std::lock_guard lock(mutex);
        // Takes STICK out of the list, as the system would after an unmount, so the reload that
        // follows the eject finds it gone.
        listed.erase(listed.begin() + 1);
    }
    EXPECT_EQ(ejectAndWait(machine[1], {}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() == 1; }));
    // With STICK gone, the root is what encloses this path, and the root is not ejectable. The
    // nested "inner" entry is still listed but does not contain it.
    EXPECT_FALSE(model->volumeContaining("/media/ana/STICK/x")->isEjectable);
}

// -- The volumes menu --

struct MenuRow {
    const char *name;
    std::optional<Volume> current;
    const char *label;
    const char *symbol;
    const char *lastItem; // the title of the last item
    // Five volumes alone, or seven with the divider and the eject item.
    std::size_t itemCount;
};

class VolumesMenuTest : public testing::TestWithParam<MenuRow> {};

TEST_P(VolumesMenuTest, ListsEveryVolumeAndEjectsOnlyAnEjectableCurrentOne)
{
    const auto items = VolumesMenu::items(machine, GetParam().current);
    // Must stop the test on a mismatch, because the lines below index into the items and take the
    // last one.
    ASSERT_EQ(items.size(), GetParam().itemCount);
    EXPECT_EQ(items.back().title, QString::fromUtf8(GetParam().lastItem));
    EXPECT_EQ(VolumesMenu::label(GetParam().current), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(VolumesMenu::labelSymbol(GetParam().current), QString::fromUtf8(GetParam().symbol));
    for (std::size_t index = 0; index < machine.size(); ++index)
        EXPECT_EQ(items[index].volume, machine[index]);
    if (items.size() > machine.size()) {
        EXPECT_EQ(items[machine.size()].kind, VolumesMenu::Item::Kind::divider);
        EXPECT_EQ(items.back().kind, VolumesMenu::Item::Kind::eject);
        // The eject item carries the current volume, so choosing it needs no further lookup.
        EXPECT_EQ(items.back().volume, GetParam().current);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Current, VolumesMenuTest,
    testing::Values(MenuRow{"none", std::nullopt, "Volumes", "internaldrive", "data again", 5},
                    MenuRow{"fixed", machine[0], "Root", "internaldrive", "data again", 5},
                    MenuRow{"ejectable", machine[1], "STICK", "externaldrive", "Eject STICK", 7}),
    [](const testing::TestParamInfo<MenuRow> &info) { return info.param.name; });

TEST(VolumesMenuTexts, TitlesAndSpokenLabelsCarryTheFreeSpaceWhenKnown)
{
    // A visible title simply drops the free space when it is unknown, while the spoken label says
    // that it is unknown.
    EXPECT_EQ(VolumesMenu::itemTitle(machine[2]), QStringLiteral("Inner — 1.5 MB free"));
    EXPECT_EQ(VolumesMenu::itemTitle(machine[1]), QStringLiteral("STICK — Zero bytes free"));
    EXPECT_EQ(VolumesMenu::itemTitle(machine[3]), QStringLiteral("data"));
    EXPECT_EQ(VolumesMenu::accessibilityLabel(machine[2]), QStringLiteral("Volume Inner, 1.5 MB free"));
    EXPECT_EQ(VolumesMenu::accessibilityLabel(machine[3]), QStringLiteral("Volume data, free space unknown"));
}

} // namespace
} // namespace corvane
