#include "Platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace corvane::AppPaths {

namespace {
QString corvaneFolderIn(QStandardPaths::StandardLocation location)
{
    // GenericDataLocation/GenericConfigLocation ignore the application name, so the folder is ours to name.
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Corvane"));
}
} // namespace

QString applicationSupportFolder()
{
    return corvaneFolderIn(QStandardPaths::GenericDataLocation);
}

QString settingsFile()
{
    return QDir(corvaneFolderIn(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("settings.json"));
}

QString databaseFile()
{
    return QDir(applicationSupportFolder()).filePath(QStringLiteral("corvane.sqlite"));
}

} // namespace corvane::AppPaths
