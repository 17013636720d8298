/*
 * Reads the disk service's whole object tree in one blocking D-Bus call and answers both public
 * functions from that snapshot. A file system's object names its drive by object path, so labels
 * and mount points come from the first object and ejectability from a second lookup in the same
 * map. Ejecting finds the object by mount point, unmounts it and then acts on the drive. No state
 * is kept between calls except the one-time registration of the D-Bus map types.
 */
#include "Platform/UDisks.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QVariantMap>
#include <algorithm>

using UDisksInterfaces = QMap<QString, QVariantMap>;
using UDisksObjects = QMap<QDBusObjectPath, UDisksInterfaces>;
Q_DECLARE_METATYPE(UDisksInterfaces)
Q_DECLARE_METATYPE(UDisksObjects)

namespace corvane::UDisks {

namespace {

constexpr const char *rootPath = "/org/freedesktop/UDisks2";
constexpr const char *blockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char *filesystemInterface = "org.freedesktop.UDisks2.Filesystem";
constexpr const char *driveInterface = "org.freedesktop.UDisks2.Drive";
// Each call has its own limit, so an eject can block for up to 5 + 120 + 120 = 245 seconds: one
// read, the unmount and the drive call.
constexpr int readTimeoutMs = 5000;
// Unmounting flushes what is still cached for the drive, which takes as long as the drive needs.
constexpr int ejectTimeoutMs = 120000;

void registerTypes()
{
    // The initialiser of a function-local static runs once even when several threads arrive
    // together, so the functions may be called from any thread without a lock here.
    static const bool registered = [] {
        qDBusRegisterMetaType<UDisksInterfaces>();
        qDBusRegisterMetaType<UDisksObjects>();
        return true;
    }();
    (void)registered;
}

// Every object UDisks2 manages with its interfaces' properties; none when the service does not answer.
std::optional<UDisksObjects> managedObjects(const QDBusConnection &bus, QString *failure = nullptr)
{
    registerTypes();
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service), QString::fromLatin1(rootPath),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, readTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // A reply that carries no error text, such as an empty one, falls back to the connection's
        // last error.
        if (failure)
            *failure = reply.errorMessage().isEmpty() ? bus.lastError().message() : reply.errorMessage();
        return std::nullopt;
    }
    UDisksObjects objects;
    reply.arguments().constFirst().value<QDBusArgument>() >> objects;
    return objects;
}

// The mount points of a Filesystem interface ("aay", each with its closing NUL).
std::vector<std::string> mountPointsOf(const QVariantMap &filesystem)
{
    const QVariant value = filesystem.value(QStringLiteral("MountPoints"));
    QByteArrayList points;
    // A nested "aay" normally arrives still marshalled as a QDBusArgument and has to be streamed
    // out; the other branch takes a value that is already a list. A missing property ends there
    // too and gives no points.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> points;
    else
        points = value.value<QByteArrayList>();
    std::vector<std::string> result;
    for (QByteArray point : points) {
        // The closing NUL would otherwise become part of the std::string, and "/media/a" from a
        // caller would not equal the key or match in eject.
        while (point.endsWith('\0'))
            point.chop(1);
        if (!point.isEmpty())
            result.push_back(point.toStdString());
    }
    return result;
}

QString drivePathOf(const UDisksInterfaces &object)
{
    return object.value(QString::fromLatin1(blockInterface))
        .value(QStringLiteral("Drive"))
        .value<QDBusObjectPath>()
        .path();
}

bool flag(const QVariantMap &properties, const char *name)
{
    return properties.value(QString::fromLatin1(name)).toBool();
}

// Calls `method` with empty options on one object; the service's error text on failure.
std::optional<QString> callWithOptions(const QDBusConnection &bus, const QString &path, const char *interface,
                                       const char *method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service), path, QString::fromLatin1(interface), QString::fromLatin1(method));
    // The methods called here take one a{sv} argument, so the empty map must be sent even though
    // it sets no option.
    call << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, ejectTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.errorMessage().isEmpty() ? bus.lastError().message() : reply.errorMessage();
}

} // namespace

std::map<std::string, VolumeDescription> describeMounts(const QDBusConnection &bus)
{
    std::map<std::string, VolumeDescription> descriptions;
    if (!bus.isConnected())
        return descriptions;
    const auto objects = managedObjects(bus);
    if (!objects)
        return descriptions;
    for (auto object = objects->cbegin(); object != objects->cend(); ++object) {
        const auto filesystem = object->constFind(QString::fromLatin1(filesystemInterface));
        if (filesystem == object->cend())
            continue;
        VolumeDescription description;
        description.label = object->value(QString::fromLatin1(blockInterface))
                                .value(QStringLiteral("IdLabel"))
                                .toString()
                                .toStdString();
        // A block device without a known drive finds nothing in the map; the empty properties then
        // make both flags false instead of failing.
        const QVariantMap drive =
            objects->value(QDBusObjectPath(drivePathOf(*object))).value(QString::fromLatin1(driveInterface));
        description.isEjectable = flag(drive, "Ejectable") || flag(drive, "Removable");
        for (const std::string &point : mountPointsOf(*filesystem))
            descriptions[point] = description;
    }
    return descriptions;
}

std::optional<QString> eject(const QDBusConnection &bus, const std::string &mountPoint)
{
    if (!bus.isConnected())
        return bus.lastError().message();
    QString failure;
    const auto objects = managedObjects(bus, &failure);
    if (!objects)
        return failure;
    for (auto object = objects->cbegin(); object != objects->cend(); ++object) {
        const auto filesystem = object->constFind(QString::fromLatin1(filesystemInterface));
        if (filesystem == object->cend())
            continue;
        const auto points = mountPointsOf(*filesystem);
        if (std::find(points.begin(), points.end(), mountPoint) == points.end())
            continue;
        // Unmounting comes first, and a refusal, for example because a file is still open, ends
        // the eject before the drive is touched.
        if (auto refused = callWithOptions(bus, object.key().path(), filesystemInterface, "Unmount"))
            return refused;
        const QString drivePath = drivePathOf(*object);
        // These properties come from the snapshot taken before the unmount; the tree is not read
        // again.
        const QVariantMap drive =
            objects->value(QDBusObjectPath(drivePath)).value(QString::fromLatin1(driveInterface));
        // With no drive object there is nothing to eject, so the unmount alone counts as success.
        if (drive.isEmpty())
            return std::nullopt;
        // Ejecting wins when a drive can do both. An error from either drive call is returned
        // although the file system is already unmounted by then. A drive that is only "Removable",
        // which describeMounts reports as ejectable, is just unmounted.
        if (flag(drive, "Ejectable"))
            return callWithOptions(bus, drivePath, driveInterface, "Eject");
        if (flag(drive, "CanPowerOff"))
            return callWithOptions(bus, drivePath, driveInterface, "PowerOff");
        return std::nullopt;
    }
    return QStringLiteral("The disk service does not know %1, so it cannot eject it.")
        .arg(QString::fromStdString(mountPoint));
}

} // namespace corvane::UDisks
