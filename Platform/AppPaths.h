#pragma once

#include <QString>

namespace corvane {

// Where Corvane keeps its files on this desktop. "Application Support/Corvane" maps to the XDG data folder
// ($XDG_DATA_HOME/Corvane), the settings file to $XDG_CONFIG_HOME/Corvane/settings.json. None is created
// here.
namespace AppPaths {
QString applicationSupportFolder();
QString settingsFile();
// The saved database: "corvane.sqlite" in the application support folder.
QString databaseFile();
} // namespace AppPaths

} // namespace corvane
