/*
 * Loads the settings into fields when the model is made, sends later assignments to the store, and
 * turns the chosen appearance into an application palette. The constructor registers the defaults
 * first, then builds the two groups and fills its own fields from the same store. From then on the
 * getters answer from the fields, and the setters go through assignPreference, which updates the
 * field, then the key, then the observers. Only setAppearance does more, by calling
 * applyAppearance. The constructor applies no palette, so a stored appearance shows only once
 * applyAppearance is called.
 */
#include "Corvane/Preferences/Preferences.h"

#include "Corvane/Preferences/PreferenceWrites.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace corvane {

namespace {

namespace Keys = PreferenceKeys;

using Listing = ListingPreferences;

// Builds the palette by hand, so it does not depend on the running style. A setColor call without
// a colour group fills the active, inactive and disabled groups alike.
QPalette darkPalette()
{
    const QColor window(53, 53, 53);
    const QColor base(36, 36, 36);
    const QColor text(232, 232, 232);
    const QColor disabledText(127, 127, 127);
    const QColor highlight(42, 130, 218);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(46, 46, 46));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 85, 85));
    palette.setColor(QPalette::Light, QColor(80, 80, 80));
    palette.setColor(QPalette::Midlight, QColor(66, 66, 66));
    palette.setColor(QPalette::Mid, QColor(40, 40, 40));
    palette.setColor(QPalette::Dark, QColor(30, 30, 30));
    palette.setColor(QPalette::Shadow, QColor(10, 10, 10));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(90, 160, 240));
    palette.setColor(QPalette::LinkVisited, QColor(170, 130, 230));
    // These overrides must follow the calls above, because a later setColor without a group would
    // overwrite the disabled colours again.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

// The factory returns null when it has no such style, and a default palette then stands in. The
// caller owns the created style, which is needed only until its palette has been copied out.
QPalette fusionLightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
}

} // namespace

// Enumerations are registered as their text, because enumOr parses text back: `automatic` is
// stored as "auto". A new key needs its entry here, or it has no default to read when it was never
// written.
UserDefaults::Value Preferences::registeredDefaults()
{
    using Value = UserDefaults::Value;
    return Value{
        {Keys::schemaVersion, 1},
        {Keys::globalTransfers, 4},
        {Keys::transfersPerEndpoint, 2},
        {Keys::defaultConflictPolicy, toString(ConflictPolicy::ask)},
        {Keys::showsHiddenFiles, false},
        {Keys::usesFunctionKeys, true},
        {Keys::searchesAnywhereInName, false},
        {Keys::thumbnailSize, Listing::defaultThumbnailSize},
        {Keys::watchesFolders, true},
        {Keys::measuresLocalFolders, false},
        {Keys::showsExtensionColumn, false},
        {Keys::showsAttributesColumn, false},
        {Keys::extensionColumnWidth, Listing::defaultExtensionColumnWidth},
        {Keys::sizeColumnWidth, Listing::defaultSizeColumnWidth},
        {Keys::dateColumnWidth, Listing::defaultDateColumnWidth},
        {Keys::showsCommandLine, false},
        {Keys::panesAreStacked, false},
        {Keys::appearance, toString(Appearance::automatic)},
        {Keys::notifiesOnJobFinish, false},
        {Keys::showsDockProgress, true},
        {Keys::analyticsOptIn, false},
        {Keys::completedHistoryDays, 7},
    };
}

Preferences::Preferences(UserDefaults &defaults, QObject *parent) : QObject(parent), defaults_(defaults)
{
    // Taken before applyAppearance can replace the palette, since `automatic` must later bring
    // this one back. The cast gives null for an application without widgets, and the palette then
    // stays unset.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        startingPalette_ = QApplication::palette();
    // Must come before the groups are made and the fields are read, so that a key never written
    // yields its registered value, such as 4 for globalTransfers.
    defaults_.registerDefaults(registeredDefaults());
    browsing_ = new BrowsingPreferences(defaults_, this);
    listing_ = new ListingPreferences(defaults_, this);

    // The fields are filled directly, so loading emits no signal and writes nothing back.
    globalTransfers_ = defaults_.integerValue(Keys::globalTransfers);
    transfersPerEndpoint_ = defaults_.integerValue(Keys::transfersPerEndpoint);
    defaultConflictPolicy_ = enumOr(defaults_, Keys::defaultConflictPolicy, ConflictPolicy::ask);
    appearance_ = enumOr(defaults_, Keys::appearance, Appearance::automatic);
    notifiesOnJobFinish_ = defaults_.boolValue(Keys::notifiesOnJobFinish);
    showsDockProgress_ = defaults_.boolValue(Keys::showsDockProgress);
    analyticsOptIn_ = defaults_.boolValue(Keys::analyticsOptIn);
    completedHistoryDays_ = defaults_.integerValue(Keys::completedHistoryDays);
}

// With 4 stored, assigning 6 updates the field and the key and then emits; assigning 6 again only
// rewrites the key. The parameter has exactly the field's type because assignPreference deduces
// one type from both.
void Preferences::setGlobalTransfers(qint64 value)
{
    assignPreference(*this, defaults_, globalTransfers_, value, &Preferences::globalTransfersChanged,
                     Keys::globalTransfers);
}

void Preferences::setTransfersPerEndpoint(qint64 value)
{
    assignPreference(*this, defaults_, transfersPerEndpoint_, value,
                     &Preferences::transfersPerEndpointChanged, Keys::transfersPerEndpoint);
}

// The enumeration overload of writePreference stores the policy's name as text, which the
// constructor reads back through enumOr.
void Preferences::setDefaultConflictPolicy(ConflictPolicy value)
{
    assignPreference(*this, defaults_, defaultConflictPolicy_, value,
                     &Preferences::defaultConflictPolicyChanged, Keys::defaultConflictPolicy);
}

void Preferences::setAppearance(Appearance value)
{
    assignPreference(*this, defaults_, appearance_, value, &Preferences::appearanceChanged, Keys::appearance);
    // Runs after appearanceChanged was emitted, so a directly connected slot still finds the
    // previous palette in the application.
    applyAppearance();
}

void Preferences::setNotifiesOnJobFinish(bool value)
{
    assignPreference(*this, defaults_, notifiesOnJobFinish_, value, &Preferences::notifiesOnJobFinishChanged,
                     Keys::notifiesOnJobFinish);
}

void Preferences::setShowsDockProgress(bool value)
{
    assignPreference(*this, defaults_, showsDockProgress_, value, &Preferences::showsDockProgressChanged,
                     Keys::showsDockProgress);
}

void Preferences::setAnalyticsOptIn(bool value)
{
    assignPreference(*this, defaults_, analyticsOptIn_, value, &Preferences::analyticsOptInChanged,
                     Keys::analyticsOptIn);
}

void Preferences::setCompletedHistoryDays(qint64 value)
{
    assignPreference(*this, defaults_, completedHistoryDays_, value,
                     &Preferences::completedHistoryDaysChanged, Keys::completedHistoryDays);
}

void Preferences::applyAppearance()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Covers a model made before the widget application existed. It has to happen before the first
    // setPalette below, or `automatic` would restore a palette set here.
    if (!startingPalette_)
        startingPalette_ = QApplication::palette();
    // There is no default branch, so an appearance added to the enumeration leaves the palette as
    // it is until it gets a case here.
    switch (appearance_) {
    case Appearance::light:
        QApplication::setPalette(fusionLightPalette());
        break;
    case Appearance::dark:
        QApplication::setPalette(darkPalette());
        break;
    case Appearance::automatic:
        QApplication::setPalette(*startingPalette_);
        break;
    }
}

} // namespace corvane
