/*
 * Loads the look of a listing from the store, repairing unusable numbers on the way in, and sends
 * later changes through assignPreference. Repair happens only on reading: the setters pass their
 * value on unchanged.
 */
#include "Corvane/Preferences/ListingPreferences.h"

#include "Corvane/Preferences/PreferenceWrites.h"
#include "Corvane/Preferences/Preferences.h"

#include <algorithm>

namespace corvane {

// The widths are checked for being finite but not held to a range, unlike the thumbnail size.
// Repaired values go into the members only, and no signal is emitted.
ListingPreferences::ListingPreferences(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults),
      thumbnailSize_(clampedThumbnailSize(defaults.doubleValue(PreferenceKeys::thumbnailSize))),
      showsExtensionColumn_(defaults.boolValue(PreferenceKeys::showsExtensionColumn)),
      showsAttributesColumn_(defaults.boolValue(PreferenceKeys::showsAttributesColumn)),
      extensionColumnWidth_(
          finiteOr(defaults.doubleValue(PreferenceKeys::extensionColumnWidth), defaultExtensionColumnWidth)),
      sizeColumnWidth_(
          finiteOr(defaults.doubleValue(PreferenceKeys::sizeColumnWidth), defaultSizeColumnWidth)),
      dateColumnWidth_(
          finiteOr(defaults.doubleValue(PreferenceKeys::dateColumnWidth), defaultDateColumnWidth))
{}

double ListingPreferences::clampedThumbnailSize(double size)
{
    // The finite check comes first because std::clamp would let NaN through and turn infinity into
    // 160; both give 80 instead. Otherwise 20 becomes 48, 300 becomes 160 and 100 stays.
    return std::clamp(finiteOr(size, defaultThumbnailSize), smallestThumbnailSize, largestThumbnailSize);
}

// Does not clamp: after setting 300 the getter gives 300, while a group constructed later reads
// 160. Layout code therefore goes through clampedThumbnailSize.
void ListingPreferences::setThumbnailSize(double value)
{
    assignPreference(*this, defaults_, thumbnailSize_, value, &ListingPreferences::thumbnailSizeChanged,
                     PreferenceKeys::thumbnailSize);
}

void ListingPreferences::setShowsExtensionColumn(bool value)
{
    assignPreference(*this, defaults_, showsExtensionColumn_, value,
                     &ListingPreferences::showsExtensionColumnChanged, PreferenceKeys::showsExtensionColumn);
}

void ListingPreferences::setShowsAttributesColumn(bool value)
{
    assignPreference(*this, defaults_, showsAttributesColumn_, value,
                     &ListingPreferences::showsAttributesColumnChanged,
                     PreferenceKeys::showsAttributesColumn);
}

void ListingPreferences::setExtensionColumnWidth(double value)
{
    assignPreference(*this, defaults_, extensionColumnWidth_, value,
                     &ListingPreferences::extensionColumnWidthChanged, PreferenceKeys::extensionColumnWidth);
}

void ListingPreferences::setSizeColumnWidth(double value)
{
    assignPreference(*this, defaults_, sizeColumnWidth_, value, &ListingPreferences::sizeColumnWidthChanged,
                     PreferenceKeys::sizeColumnWidth);
}

// As with the other widths, a value that is not finite is replaced only at the next loading, here
// by 150.
void ListingPreferences::setDateColumnWidth(double value)
{
    assignPreference(*this, defaults_, dateColumnWidth_, value, &ListingPreferences::dateColumnWidthChanged,
                     PreferenceKeys::dateColumnWidth);
}

} // namespace corvane
