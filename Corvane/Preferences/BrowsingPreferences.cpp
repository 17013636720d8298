/*
 * Loads seven on/off settings from the store when constructed and sends later changes through
 * assignPreference. Getters answer from the members, so the store is not read again after
 * construction.
 */
#include "Corvane/Preferences/BrowsingPreferences.h"

#include "Corvane/Preferences/PreferenceWrites.h"
#include "Corvane/Preferences/Preferences.h"

namespace corvane {

// Fills the members directly, without the setters, so loading emits no change signal. A new
// setting needs its line here too: without it the member would start as false whatever the store
// holds.
BrowsingPreferences::BrowsingPreferences(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults),
      showsHiddenFiles_(defaults.boolValue(PreferenceKeys::showsHiddenFiles)),
      usesFunctionKeys_(defaults.boolValue(PreferenceKeys::usesFunctionKeys)),
      searchesAnywhereInName_(defaults.boolValue(PreferenceKeys::searchesAnywhereInName)),
      watchesFolders_(defaults.boolValue(PreferenceKeys::watchesFolders)),
      measuresLocalFolders_(defaults.boolValue(PreferenceKeys::measuresLocalFolders)),
      showsCommandLine_(defaults.boolValue(PreferenceKeys::showsCommandLine)),
      panesAreStacked_(defaults.boolValue(PreferenceKeys::panesAreStacked))
{}

// Like the setters below, passes the member, its signal and its key as one set. All three must
// belong to the same setting: the members are all bool and the signals share one type, so a
// mixed-up pair would still compile.
void BrowsingPreferences::setShowsHiddenFiles(bool value)
{
    assignPreference(*this, defaults_, showsHiddenFiles_, value,
                     &BrowsingPreferences::showsHiddenFilesChanged, PreferenceKeys::showsHiddenFiles);
}

void BrowsingPreferences::setUsesFunctionKeys(bool value)
{
    assignPreference(*this, defaults_, usesFunctionKeys_, value,
                     &BrowsingPreferences::usesFunctionKeysChanged, PreferenceKeys::usesFunctionKeys);
}

void BrowsingPreferences::setSearchesAnywhereInName(bool value)
{
    assignPreference(*this, defaults_, searchesAnywhereInName_, value,
                     &BrowsingPreferences::searchesAnywhereInNameChanged,
                     PreferenceKeys::searchesAnywhereInName);
}

void BrowsingPreferences::setWatchesFolders(bool value)
{
    assignPreference(*this, defaults_, watchesFolders_, value, &BrowsingPreferences::watchesFoldersChanged,
                     PreferenceKeys::watchesFolders);
}

void BrowsingPreferences::setMeasuresLocalFolders(bool value)
{
    assignPreference(*this, defaults_, measuresLocalFolders_, value,
                     &BrowsingPreferences::measuresLocalFoldersChanged, PreferenceKeys::measuresLocalFolders);
}

void BrowsingPreferences::setShowsCommandLine(bool value)
{
    assignPreference(*this, defaults_, showsCommandLine_, value,
                     &BrowsingPreferences::showsCommandLineChanged, PreferenceKeys::showsCommandLine);
}

// The key here must be the one the constructor reads, or the arrangement would not come back at
// the next start.
void BrowsingPreferences::setPanesAreStacked(bool value)
{
    assignPreference(*this, defaults_, panesAreStacked_, value, &BrowsingPreferences::panesAreStackedChanged,
                     PreferenceKeys::panesAreStacked);
}

} // namespace corvane
