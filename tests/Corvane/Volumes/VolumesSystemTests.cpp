// The volumes model on this machine's real parts: a tmpfs mounted and unmounted in a private mount namespace
// reaches the list through the mount table's watch alone, with the sizes df reports; and names, ejecting and
// its failures through a UDisks2 stand-in on a private bus.

#include "Corvane/Volumes/VolumesModel.h"
#include "Platform/UDisks.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/DbusMock.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PrivateMounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

using Volume = VolumesModel::Volume;

// An upper limit only: each wait ends as soon as its condition holds, so a large value costs time
// only when a test fails.
constexpr int patienceMs = 20'000;

// Compares whole paths, so a folder inside a volume finds nothing, unlike `volumeContaining`. It
// returns a copy, which stays valid when the model replaces its list during a later wait.
std::optional<Volume> listedAt(const VolumesModel &model, const std::string &path)
{
    for (const Volume &volume : model.volumes())
        if (volume.path == path)
            return volume;
    return std::nullopt;
}

// df's figures for a mount point: available and total bytes.
std::pair<std::int64_t, std::int64_t> dfBytes(const std::string &path)
{
    // `-B1` makes df count in single bytes, and the order of the two columns is the order of the
    // returned pair. The header line is skipped. If df prints nothing, both figures stay at -1,
    // which no real size equals.
    const auto output = test::runCommand({"df", "-B1", "--output=avail,size", path}).standardOutput;
    std::istringstream lines(output);
    std::string header;
    std::getline(lines, header);
    std::int64_t available = -1;
    std::int64_t size = -1;
    lines >> available >> size;
    return {available, size};
}

// A connection that reaches no bus: the model then names volumes from the mount table alone.
QDBusConnection noBus()
{
    // Constructing from a name alone opens nothing; as no connection was registered under this
    // name, the object is simply not connected.
    return QDBusConnection(QStringLiteral("corvane-no-bus"));
}

class VolumesMountTest : public testing::Test {
protected:
    test::TestApplication application;
};

TEST_F(VolumesMountTest, ATmpfsUnderMntComesAndGoesThroughTheWatchAlone)
{
    // Has to come before the first mount, since everything below changes the mount table it runs
    // in.
    CORVANE_RUN_IN_PRIVATE_MOUNTS();
    // Inside the namespace /mnt gets a tmpfs of its own, so the folders made below it stay private too.
    ASSERT_EQ(mount("corvane-staging", "/mnt", "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    const std::string point = "/mnt/corvane scratch"; // the table writes the space as \040
    // At this point it is a plain folder on the new /mnt, so the list must show /mnt but not yet
    // this path.
    ASSERT_EQ(mkdir(point.c_str(), 0700), 0);

    VolumesModel model(VolumesModel::systemSources(noBus()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedAt(model, "/mnt").has_value(); }, patienceMs));
    EXPECT_FALSE(listedAt(model, point));

    // From here on the test never calls `reload()`, so each change can reach the list only through
    // the model's own watch.
    ASSERT_EQ(mount("corvane-test", point.c_str(), "tmpfs", 0, "size=16m"), 0) << std::strerror(errno);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedAt(model, point).has_value(); }, patienceMs));
    const Volume added = *listedAt(model, point);
    // With no label to be had from a bus, the name is the last part of the mount point, with the
    // table's \040 turned back into a space.
    EXPECT_EQ(added.name, "corvane scratch");
    EXPECT_FALSE(added.isEjectable) << "below /mnt, not where removable media go";
    EXPECT_FALSE(added.isReadOnly);
    // The new tmpfs is empty and nothing writes to it, so df, which runs later than the model's
    // own reading, must still find the same figures.
    const auto [available, size] = dfBytes(point);
    EXPECT_EQ(added.freeBytes, available);
    EXPECT_EQ(added.totalBytes, size);
    EXPECT_EQ(model.volumeContaining(point + "/a/b")->path, point);

    // A remount takes neither a source nor a file system type, so both may be null. The path stays
    // in the list throughout, so the wait below has to look at the read-only flag, and it tests
    // for presence first because an empty optional must not be dereferenced.
    ASSERT_EQ(mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedAt(model, point) && listedAt(model, point)->isReadOnly; },
                                patienceMs));

    ASSERT_EQ(umount2(point.c_str(), 0), 0) << std::strerror(errno);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listedAt(model, point).has_value(); }, patienceMs));
    // Once the inner mount is gone, the same path is just a folder on /mnt, so the answer moves up
    // to the enclosing volume.
    EXPECT_EQ(model.volumeContaining(point)->path, "/mnt");
}

// -- UDisks2 on a private bus --

struct StandIn {
    // The defaults let a row leave out what it does not need. The three flags in a row are
    // ejectable, removable and power-off, in that order, and swapping them would compile without a
    // word. In the initialisers, the name inside `std::move` is the parameter, not the member.
    StandIn(QString name, QString mountPoint, QString label, QString drive, bool ejectable = false,
            bool removable = false, bool canPowerOff = false, QString unmountError = {},
            QString ejectError = {})
        : name(std::move(name)), mountPoint(std::move(mountPoint)), label(std::move(label)),
          drive(std::move(drive)), ejectable(ejectable), removable(removable), canPowerOff(canPowerOff),
          unmountError(std::move(unmountError)), ejectError(std::move(ejectError))
    {}

    QString name;
    QString mountPoint;
    QString label;
    QString drive;
    bool ejectable = false;
    bool removable = false;
    bool canPowerOff = false;
    QString unmountError;
    QString ejectError;
};

class UDisksVolumesTest : public testing::Test {
protected:
    QString logPath() const { return QString::fromStdString((bus.folder() / "calls.log").string()); }

    bool startUDisks(const std::vector<StandIn> &volumes)
    {
        QJsonArray listed;
        for (const StandIn &volume : volumes) {
            QJsonObject object{{"name", volume.name},
                               {"mountPoint", volume.mountPoint},
                               {"label", volume.label},
                               {"drive", volume.drive},
                               {"ejectable", volume.ejectable},
                               {"removable", volume.removable},
                               {"canPowerOff", volume.canPowerOff}};
            if (!volume.unmountError.isEmpty())
                object.insert("unmountError", volume.unmountError);
            if (!volume.ejectError.isEmpty())
                object.insert("ejectError", volume.ejectError);
            listed.append(object);
        }
        const QJsonObject parameters{{"log", logPath()}, {"volumes", listed}};
        return bus.startTemplate(QString::fromStdString(test::fixturePath("dbusmock/udisks2.py").string()),
                                 QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact)),
                                 QString::fromLatin1(UDisks::service));
    }

    std::string calls() const
    {
        std::ifstream in(logPath().toStdString());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared before the bus so that the application is still there while the bus is taken down.
    test::TestApplication application;
    test::DbusMock bus;
};

TEST_F(UDisksVolumesTest, NamesAndEjectabilityComeFromTheDiskService)
{
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    // The three rows separate the cases: removable but not ejectable, ejectable without a label,
    // and neither of the two.
    ASSERT_TRUE(startUDisks({{"vda", "/", "System", "Disk", false, true},
                             {"sdb1", "/media/ana/STICK", "", "Stick", true, false},
                             {"sdc1", "/mnt/card", "CARD", "Reader", false, false}}))
        << bus.why().toStdString();
    const auto described = UDisks::describeMounts(bus.connection());
    // Has to hold before the `at` calls below, which throw for a path that is missing.
    ASSERT_EQ(described.size(), 3u);
    EXPECT_EQ(described.at("/").label, "System");
    EXPECT_TRUE(described.at("/").isEjectable) << "removable counts as ejectable";
    EXPECT_EQ(described.at("/media/ana/STICK").label, "");
    EXPECT_TRUE(described.at("/media/ana/STICK").isEjectable);
    EXPECT_FALSE(described.at("/mnt/card").isEjectable);

    // The model lists "/" (always in the table) under the service's label.
    VolumesModel model(VolumesModel::systemSources(bus.connection()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedAt(model, "/").has_value(); }, patienceMs));
    EXPECT_EQ(listedAt(model, "/")->name, "System");
    EXPECT_TRUE(listedAt(model, "/")->isEjectable);
}

struct UDisksEjectRow {
    const char *name;
    StandIn volume;
    std::vector<std::string> busy;
    // Empty means the eject succeeds; otherwise the exact text the user is to see.
    std::optional<const char *> answer;
    // The whole expected log, one line for each call. Comparing it in full checks the order and
    // also that no further call was made.
    const char *calls;
};

class UDisksEjectTest : public UDisksVolumesTest, public testing::WithParamInterface<UDisksEjectRow> {};

TEST_P(UDisksEjectTest, UnmountsThenEjectsOrPowersOffAndPassesFailuresOn)
{
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    ASSERT_TRUE(startUDisks({GetParam().volume})) << bus.why().toStdString();
    VolumesModel model(VolumesModel::systemSources(bus.connection()));
    const std::string path = GetParam().volume.mountPoint.toStdString();
    const Volume stick{path, "STICK", path, 1000, 2000, true, false};
    auto answer = model.eject(stick, GetParam().busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, patienceMs));
    if (GetParam().answer)
        EXPECT_EQ(answer.result(), QString::fromUtf8(*GetParam().answer));
    else
        EXPECT_EQ(answer.result(), std::nullopt);
    EXPECT_EQ(calls(), GetParam().calls);
}

// A drive that can both eject and power off gets only Eject; PowerOff is used when the drive is
// not ejectable. "/media/ana/DISKS/x" does not block DISK, as it only shares the beginning of the
// name. A refused unmount ends the sequence, so no drive call follows it. The last row passes an
// empty unmount error to reach the eject error behind it, so there the unmount works and the drive
// call fails.
INSTANTIATE_TEST_SUITE_P(
    Drives, UDisksEjectTest,
    testing::Values(UDisksEjectRow{"ejectableDrive",
                                   {"sdb1", "/media/ana/STICK", "STICK", "Stick", true, true, true},
                                   {},
                                   std::nullopt,
                                   "Unmount /org/freedesktop/UDisks2/block_devices/sdb1\n"
                                   "Eject /org/freedesktop/UDisks2/drives/Stick\n"},
                    UDisksEjectRow{"driveThatOnlyPowersOff",
                                   {"sdb1", "/media/ana/DISK", "DISK", "Usb", false, true, true},
                                   {"/media/ana/DISKS/x"},
                                   std::nullopt,
                                   "Unmount /org/freedesktop/UDisks2/block_devices/sdb1\n"
                                   "PowerOff /org/freedesktop/UDisks2/drives/Usb\n"},
                    UDisksEjectRow{"queueStillWorks",
                                   {"sdb1", "/media/ana/STICK", "STICK", "Stick", true, true, true},
                                   {"/home/ana/x", "/media/ana/STICK/film.mov"},
                                   "The queue is still working on film.mov, which is on STICK.",
                                   ""},
                    UDisksEjectRow{"unmountRefused",
                                   {"sdb1", "/media/ana/STICK", "STICK", "Stick", true, true, true,
                                    "Error unmounting /dev/sdb1: target is busy"},
                                   {},
                                   "Error unmounting /dev/sdb1: target is busy",
                                   "Unmount /org/freedesktop/UDisks2/block_devices/sdb1\n"},
                    UDisksEjectRow{"ejectFailed",
                                   {"sdb1", "/media/ana/STICK", "STICK", "Stick", true, true, true, "",
                                    "Error ejecting: no medium"},
                                   {},
                                   "Error ejecting: no medium",
                                   "Unmount /org/freedesktop/UDisks2/block_devices/sdb1\n"
                                   "Eject /org/freedesktop/UDisks2/drives/Stick\n"}),
    [](const testing::TestParamInfo<UDisksEjectRow> &info) { return info.param.name; });

TEST_F(UDisksVolumesTest, WithoutTheServiceEjectingSaysWhatTheBusSaid)
{
    CORVANE_REQUIRE_DBUS_MOCK(bus);
    // The bus is running but `startUDisks` was not called, so nobody owns the service name. The
    // error must carry that name, and describing the mounts gives an empty result instead of
    // failing.
    const auto answer = UDisks::eject(bus.connection(), "/media/ana/STICK");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->contains(QStringLiteral("org.freedesktop.UDisks2"))) << answer->toStdString();
    EXPECT_TRUE(UDisks::describeMounts(bus.connection()).empty());
}

} // namespace
} // namespace corvane
