#include "Corvane/Preferences/Preferences.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace corvane {

namespace {

namespace Keys = PreferenceKeys;

constexpr double defaultThumbnailSize = 80.0;
constexpr double smallestThumbnailSize = 48.0;
constexpr double largestThumbnailSize = 160.0;
constexpr double defaultExtensionColumnWidth = 54.0;
constexpr double defaultSizeColumnWidth = 76.0;
constexpr double defaultDateColumnWidth = 150.0;

// A stored double that is not a finite number reads as the key's default.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

template <typename E> E enumOr(const UserDefaults &defaults, std::string_view key, E fallback)
{
    const auto text = defaults.text(key);
    return text ? parseEnum<E>(*text).value_or(fallback) : fallback;
}

void write(UserDefaults &defaults, std::string_view key, bool value)
{
    defaults.setBool(key, value);
}

void write(UserDefaults &defaults, std::string_view key, qint64 value)
{
    defaults.setInteger(key, value);
}

void write(UserDefaults &defaults, std::string_view key, double value)
{
    defaults.setDouble(key, value);
}

template <NamedEnum E> void write(UserDefaults &defaults, std::string_view key, E value)
{
    defaults.setText(key, toString(value));
}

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
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

QPalette fusionLightPalette()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
}

} // namespace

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
        {Keys::thumbnailSize, defaultThumbnailSize},
        {Keys::watchesFolders, true},
        {Keys::measuresLocalFolders, false},
        {Keys::showsExtensionColumn, false},
        {Keys::showsAttributesColumn, false},
        {Keys::extensionColumnWidth, defaultExtensionColumnWidth},
        {Keys::sizeColumnWidth, defaultSizeColumnWidth},
        {Keys::dateColumnWidth, defaultDateColumnWidth},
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
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        startingPalette_ = QApplication::palette();
    defaults_.registerDefaults(registeredDefaults());

    globalTransfers_ = defaults_.integerValue(Keys::globalTransfers);
    transfersPerEndpoint_ = defaults_.integerValue(Keys::transfersPerEndpoint);
    defaultConflictPolicy_ = enumOr(defaults_, Keys::defaultConflictPolicy, ConflictPolicy::ask);
    showsHiddenFiles_ = defaults_.boolValue(Keys::showsHiddenFiles);
    usesFunctionKeys_ = defaults_.boolValue(Keys::usesFunctionKeys);
    searchesAnywhereInName_ = defaults_.boolValue(Keys::searchesAnywhereInName);
    thumbnailSize_ = clampedThumbnailSize(defaults_.doubleValue(Keys::thumbnailSize));
    watchesFolders_ = defaults_.boolValue(Keys::watchesFolders);
    measuresLocalFolders_ = defaults_.boolValue(Keys::measuresLocalFolders);
    showsExtensionColumn_ = defaults_.boolValue(Keys::showsExtensionColumn);
    showsAttributesColumn_ = defaults_.boolValue(Keys::showsAttributesColumn);
    extensionColumnWidth_ =
        finiteOr(defaults_.doubleValue(Keys::extensionColumnWidth), defaultExtensionColumnWidth);
    sizeColumnWidth_ = finiteOr(defaults_.doubleValue(Keys::sizeColumnWidth), defaultSizeColumnWidth);
    dateColumnWidth_ = finiteOr(defaults_.doubleValue(Keys::dateColumnWidth), defaultDateColumnWidth);
    showsCommandLine_ = defaults_.boolValue(Keys::showsCommandLine);
    panesAreStacked_ = defaults_.boolValue(Keys::panesAreStacked);
    appearance_ = enumOr(defaults_, Keys::appearance, Appearance::automatic);
    notifiesOnJobFinish_ = defaults_.boolValue(Keys::notifiesOnJobFinish);
    showsDockProgress_ = defaults_.boolValue(Keys::showsDockProgress);
    analyticsOptIn_ = defaults_.boolValue(Keys::analyticsOptIn);
    completedHistoryDays_ = defaults_.integerValue(Keys::completedHistoryDays);
}

template <typename T>
void Preferences::assign(T &field, T value, void (Preferences::*changed)(), std::string_view key)
{
    // The key is written before observers hear of the change: some of them read it from the store.
    const bool differs = !(field == value);
    field = value;
    write(defaults_, key, value);
    if (differs)
        (this->*changed)();
}

void Preferences::setGlobalTransfers(qint64 value)
{
    assign(globalTransfers_, value, &Preferences::globalTransfersChanged, Keys::globalTransfers);
}

void Preferences::setTransfersPerEndpoint(qint64 value)
{
    assign(transfersPerEndpoint_, value, &Preferences::transfersPerEndpointChanged,
           Keys::transfersPerEndpoint);
}

void Preferences::setDefaultConflictPolicy(ConflictPolicy value)
{
    assign(defaultConflictPolicy_, value, &Preferences::defaultConflictPolicyChanged,
           Keys::defaultConflictPolicy);
}

void Preferences::setShowsHiddenFiles(bool value)
{
    assign(showsHiddenFiles_, value, &Preferences::showsHiddenFilesChanged, Keys::showsHiddenFiles);
}

void Preferences::setUsesFunctionKeys(bool value)
{
    assign(usesFunctionKeys_, value, &Preferences::usesFunctionKeysChanged, Keys::usesFunctionKeys);
}

void Preferences::setSearchesAnywhereInName(bool value)
{
    assign(searchesAnywhereInName_, value, &Preferences::searchesAnywhereInNameChanged,
           Keys::searchesAnywhereInName);
}

double Preferences::clampedThumbnailSize(double size)
{
    return std::clamp(finiteOr(size, defaultThumbnailSize), smallestThumbnailSize, largestThumbnailSize);
}

void Preferences::setThumbnailSize(double value)
{
    assign(thumbnailSize_, value, &Preferences::thumbnailSizeChanged, Keys::thumbnailSize);
}

void Preferences::setWatchesFolders(bool value)
{
    assign(watchesFolders_, value, &Preferences::watchesFoldersChanged, Keys::watchesFolders);
}

void Preferences::setMeasuresLocalFolders(bool value)
{
    assign(measuresLocalFolders_, value, &Preferences::measuresLocalFoldersChanged,
           Keys::measuresLocalFolders);
}

void Preferences::setShowsExtensionColumn(bool value)
{
    assign(showsExtensionColumn_, value, &Preferences::showsExtensionColumnChanged,
           Keys::showsExtensionColumn);
}

void Preferences::setShowsAttributesColumn(bool value)
{
    assign(showsAttributesColumn_, value, &Preferences::showsAttributesColumnChanged,
           Keys::showsAttributesColumn);
}

void Preferences::setExtensionColumnWidth(double value)
{
    assign(extensionColumnWidth_, value, &Preferences::extensionColumnWidthChanged,
           Keys::extensionColumnWidth);
}

void Preferences::setSizeColumnWidth(double value)
{
    assign(sizeColumnWidth_, value, &Preferences::sizeColumnWidthChanged, Keys::sizeColumnWidth);
}

void Preferences::setDateColumnWidth(double value)
{
    assign(dateColumnWidth_, value, &Preferences::dateColumnWidthChanged, Keys::dateColumnWidth);
}

void Preferences::setShowsCommandLine(bool value)
{
    assign(showsCommandLine_, value, &Preferences::showsCommandLineChanged, Keys::showsCommandLine);
}

void Preferences::setPanesAreStacked(bool value)
{
    assign(panesAreStacked_, value, &Preferences::panesAreStackedChanged, Keys::panesAreStacked);
}

void Preferences::setAppearance(Appearance value)
{
    assign(appearance_, value, &Preferences::appearanceChanged, Keys::appearance);
    applyAppearance();
}

void Preferences::setNotifiesOnJobFinish(bool value)
{
    assign(notifiesOnJobFinish_, value, &Preferences::notifiesOnJobFinishChanged, Keys::notifiesOnJobFinish);
}

void Preferences::setShowsDockProgress(bool value)
{
    assign(showsDockProgress_, value, &Preferences::showsDockProgressChanged, Keys::showsDockProgress);
}

void Preferences::setAnalyticsOptIn(bool value)
{
    assign(analyticsOptIn_, value, &Preferences::analyticsOptInChanged, Keys::analyticsOptIn);
}

void Preferences::setCompletedHistoryDays(qint64 value)
{
    assign(completedHistoryDays_, value, &Preferences::completedHistoryDaysChanged,
           Keys::completedHistoryDays);
}

void Preferences::applyAppearance()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!startingPalette_)
        startingPalette_ = QApplication::palette();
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
