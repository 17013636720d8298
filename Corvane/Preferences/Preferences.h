#pragma once

// The user's settings as one observable model. Each property mirrors one key of the settings store: it is
// read once when the model is made and every assignment writes its key through at once (the store saves the
// file shortly after), also when the value did not change. Observers are told, through the property's
// NOTIFY signal, only when an assigned value differs from the current one, and only after the key holds it.
//
// Reading is forgiving: every key has a registered default, so a key never written reads as that default;
// an enumeration's text that names no case reads as its fallback (`ask`, `automatic`); the thumbnail size is
// held within 48 to 160 on reading (not written back), and a thumbnail size or column width that is not a
// finite number reads as its default.
//
// The settings of browsing (BrowsingPreferences) and of a listing's look (ListingPreferences) are groups of
// their own that this model makes and holds; it keeps the transfers, the appearance, the notifications and
// privacy. Nothing checks the range of an assigned value: the controls that
// assign keep their values in range.
//
// Lives on the GUI thread. Assignments never wait on the disk.

#include "Corvane/Preferences/BrowsingPreferences.h"
#include "Corvane/Preferences/ListingPreferences.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/EnumText.h"

#include <QObject>
#include <QPalette>

#include <optional>

namespace corvane {

// The settings keys of Preferences, for the few readers that go to the store directly.
namespace PreferenceKeys {
inline constexpr std::string_view schemaVersion = "schemaVersion";
inline constexpr std::string_view globalTransfers = "concurrency.global";
inline constexpr std::string_view transfersPerEndpoint = "concurrency.perEndpoint";
inline constexpr std::string_view defaultConflictPolicy = "conflict.default";
inline constexpr std::string_view showsHiddenFiles = "browser.hidden";
inline constexpr std::string_view usesFunctionKeys = "keyboard.functionKeys";
inline constexpr std::string_view searchesAnywhereInName = "browser.searchAnywhere";
inline constexpr std::string_view thumbnailSize = "browser.thumbnailSize";
inline constexpr std::string_view watchesFolders = "browser.watchFolders";
inline constexpr std::string_view measuresLocalFolders = "browser.measureLocalFolders";
inline constexpr std::string_view showsExtensionColumn = "browser.extensionColumn";
inline constexpr std::string_view showsAttributesColumn = "browser.attributesColumn";
inline constexpr std::string_view extensionColumnWidth = "browser.width.extension";
inline constexpr std::string_view sizeColumnWidth = "browser.width.size";
inline constexpr std::string_view dateColumnWidth = "browser.width.date";
inline constexpr std::string_view showsCommandLine = "commandLine.visible";
inline constexpr std::string_view panesAreStacked = "browser.stackedPanes";
inline constexpr std::string_view appearance = "appearance.mode";
inline constexpr std::string_view notifiesOnJobFinish = "notify.jobFinish";
inline constexpr std::string_view showsDockProgress = "dock.progress";
inline constexpr std::string_view analyticsOptIn = "privacy.analytics";
inline constexpr std::string_view completedHistoryDays = "privacy.historyDays";
} // namespace PreferenceKeys

class Preferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        qint64 globalTransfers READ globalTransfers WRITE setGlobalTransfers NOTIFY globalTransfersChanged)
    Q_PROPERTY(qint64 transfersPerEndpoint READ transfersPerEndpoint WRITE setTransfersPerEndpoint NOTIFY
                   transfersPerEndpointChanged)
    Q_PROPERTY(corvane::ConflictPolicy defaultConflictPolicy READ defaultConflictPolicy WRITE
                   setDefaultConflictPolicy NOTIFY defaultConflictPolicyChanged)
    Q_PROPERTY(Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool notifiesOnJobFinish READ notifiesOnJobFinish WRITE setNotifiesOnJobFinish NOTIFY
                   notifiesOnJobFinishChanged)
    Q_PROPERTY(bool showsDockProgress READ showsDockProgress WRITE setShowsDockProgress NOTIFY
                   showsDockProgressChanged)
    Q_PROPERTY(bool analyticsOptIn READ analyticsOptIn WRITE setAnalyticsOptIn NOTIFY analyticsOptInChanged)
    Q_PROPERTY(qint64 completedHistoryDays READ completedHistoryDays WRITE setCompletedHistoryDays NOTIFY
                   completedHistoryDaysChanged)

public:
    // Stored as "light", "dark" and "auto" (`automatic`: the language reserves `auto`).
    enum class Appearance { light, dark, automatic };
    Q_ENUM(Appearance)

    // Registers the defaults in `defaults` (in one call) and reads every property from it. `defaults` must
    // outlive the model; it is the store every direct reader of these keys goes through.
    explicit Preferences(UserDefaults &defaults, QObject *parent = nullptr);

    UserDefaults &defaults() const { return defaults_; }

    // The settings of browsing and of a listing's look, groups of their own.
    BrowsingPreferences &browsing() const { return *browsing_; }
    ListingPreferences &listing() const { return *listing_; }

    // The registered default of every key, "schemaVersion" first.
    static UserDefaults::Value registeredDefaults();

    qint64 globalTransfers() const { return globalTransfers_; }
    qint64 transfersPerEndpoint() const { return transfersPerEndpoint_; }
    ConflictPolicy defaultConflictPolicy() const { return defaultConflictPolicy_; }
    Appearance appearance() const { return appearance_; }
    bool notifiesOnJobFinish() const { return notifiesOnJobFinish_; }
    bool showsDockProgress() const { return showsDockProgress_; }
    bool analyticsOptIn() const { return analyticsOptIn_; }
    qint64 completedHistoryDays() const { return completedHistoryDays_; }

    void setGlobalTransfers(qint64 value);
    void setTransfersPerEndpoint(qint64 value);
    void setDefaultConflictPolicy(ConflictPolicy value);
    // Also applies the appearance, whether or not it changed.
    void setAppearance(Appearance value);
    void setNotifiesOnJobFinish(bool value);
    void setShowsDockProgress(bool value);
    void setAnalyticsOptIn(bool value);
    void setCompletedHistoryDays(qint64 value);

    // Gives the application the palette of `appearance`: `light` the Fusion style's standard palette, `dark`
    // a dark one, `automatic` the palette the application had when this model was made (or, without a widget
    // application then, when this was first called). Does nothing without a widget application.
    void applyAppearance();

signals:
    void globalTransfersChanged();
    void transfersPerEndpointChanged();
    void defaultConflictPolicyChanged();
    void appearanceChanged();
    void notifiesOnJobFinishChanged();
    void showsDockProgressChanged();
    void analyticsOptInChanged();
    void completedHistoryDaysChanged();

private:
    UserDefaults &defaults_;
    BrowsingPreferences *browsing_ = nullptr;
    ListingPreferences *listing_ = nullptr;
    std::optional<QPalette> startingPalette_;

    qint64 globalTransfers_ = 0;
    qint64 transfersPerEndpoint_ = 0;
    ConflictPolicy defaultConflictPolicy_ = ConflictPolicy::ask;
    Appearance appearance_ = Appearance::automatic;
    bool notifiesOnJobFinish_ = false;
    bool showsDockProgress_ = false;
    bool analyticsOptIn_ = false;
    qint64 completedHistoryDays_ = 0;
};

template <> struct EnumNames<Preferences::Appearance> {
    static constexpr std::string_view typeName = "Appearance";
    static constexpr std::array<std::string_view, 3> names{"light", "dark", "auto"};
};

} // namespace corvane
