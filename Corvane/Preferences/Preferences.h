#pragma once

// The user's settings as one observable model. Each property mirrors one key of the settings store: it is
// read once when the model is made and every assignment writes its key through at once (the store saves the
// file shortly after), also when the value did not change. Observers are told, through the property's
// NOTIFY signal, only when an assigned value differs from the current one, and only after the key holds it.
//
// Reading is forgiving: every key has a registered default, so a key never written reads as that default;
// an enumeration's text that names no case reads as its fallback (`ask`, `automatic`); the thumbnail size is
// held within 48 to 160 on reading (not written back), and a thumbnail size or column width that is not a
// finite number reads as its default. Nothing checks the range of an assigned value: the controls that
// assign keep their values in range.
//
// Lives on the GUI thread. Assignments never wait on the disk.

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
    Q_PROPERTY(
        bool showsHiddenFiles READ showsHiddenFiles WRITE setShowsHiddenFiles NOTIFY showsHiddenFilesChanged)
    Q_PROPERTY(
        bool usesFunctionKeys READ usesFunctionKeys WRITE setUsesFunctionKeys NOTIFY usesFunctionKeysChanged)
    Q_PROPERTY(bool searchesAnywhereInName READ searchesAnywhereInName WRITE setSearchesAnywhereInName NOTIFY
                   searchesAnywhereInNameChanged)
    Q_PROPERTY(double thumbnailSize READ thumbnailSize WRITE setThumbnailSize NOTIFY thumbnailSizeChanged)
    Q_PROPERTY(bool watchesFolders READ watchesFolders WRITE setWatchesFolders NOTIFY watchesFoldersChanged)
    Q_PROPERTY(bool measuresLocalFolders READ measuresLocalFolders WRITE setMeasuresLocalFolders NOTIFY
                   measuresLocalFoldersChanged)
    Q_PROPERTY(bool showsExtensionColumn READ showsExtensionColumn WRITE setShowsExtensionColumn NOTIFY
                   showsExtensionColumnChanged)
    Q_PROPERTY(bool showsAttributesColumn READ showsAttributesColumn WRITE setShowsAttributesColumn NOTIFY
                   showsAttributesColumnChanged)
    Q_PROPERTY(double extensionColumnWidth READ extensionColumnWidth WRITE setExtensionColumnWidth NOTIFY
                   extensionColumnWidthChanged)
    Q_PROPERTY(
        double sizeColumnWidth READ sizeColumnWidth WRITE setSizeColumnWidth NOTIFY sizeColumnWidthChanged)
    Q_PROPERTY(
        double dateColumnWidth READ dateColumnWidth WRITE setDateColumnWidth NOTIFY dateColumnWidthChanged)
    Q_PROPERTY(
        bool showsCommandLine READ showsCommandLine WRITE setShowsCommandLine NOTIFY showsCommandLineChanged)
    Q_PROPERTY(
        bool panesAreStacked READ panesAreStacked WRITE setPanesAreStacked NOTIFY panesAreStackedChanged)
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

    // The registered default of every key, "schemaVersion" first.
    static UserDefaults::Value registeredDefaults();

    qint64 globalTransfers() const { return globalTransfers_; }
    qint64 transfersPerEndpoint() const { return transfersPerEndpoint_; }
    ConflictPolicy defaultConflictPolicy() const { return defaultConflictPolicy_; }
    bool showsHiddenFiles() const { return showsHiddenFiles_; }
    bool usesFunctionKeys() const { return usesFunctionKeys_; }
    bool searchesAnywhereInName() const { return searchesAnywhereInName_; }
    double thumbnailSize() const { return thumbnailSize_; }
    // A thumbnail size held within 48 to 160 points; a size that is not a finite number reads as the default.
    // Whoever lays pictures out reads the size through this, since a set value is stored as given.
    static double clampedThumbnailSize(double size);
    bool watchesFolders() const { return watchesFolders_; }
    bool measuresLocalFolders() const { return measuresLocalFolders_; }
    bool showsExtensionColumn() const { return showsExtensionColumn_; }
    bool showsAttributesColumn() const { return showsAttributesColumn_; }
    double extensionColumnWidth() const { return extensionColumnWidth_; }
    double sizeColumnWidth() const { return sizeColumnWidth_; }
    double dateColumnWidth() const { return dateColumnWidth_; }
    bool showsCommandLine() const { return showsCommandLine_; }
    bool panesAreStacked() const { return panesAreStacked_; }
    Appearance appearance() const { return appearance_; }
    bool notifiesOnJobFinish() const { return notifiesOnJobFinish_; }
    bool showsDockProgress() const { return showsDockProgress_; }
    bool analyticsOptIn() const { return analyticsOptIn_; }
    qint64 completedHistoryDays() const { return completedHistoryDays_; }

    void setGlobalTransfers(qint64 value);
    void setTransfersPerEndpoint(qint64 value);
    void setDefaultConflictPolicy(ConflictPolicy value);
    void setShowsHiddenFiles(bool value);
    void setUsesFunctionKeys(bool value);
    void setSearchesAnywhereInName(bool value);
    void setThumbnailSize(double value);
    void setWatchesFolders(bool value);
    void setMeasuresLocalFolders(bool value);
    void setShowsExtensionColumn(bool value);
    void setShowsAttributesColumn(bool value);
    void setExtensionColumnWidth(double value);
    void setSizeColumnWidth(double value);
    void setDateColumnWidth(double value);
    void setShowsCommandLine(bool value);
    void setPanesAreStacked(bool value);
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
    void showsHiddenFilesChanged();
    void usesFunctionKeysChanged();
    void searchesAnywhereInNameChanged();
    void thumbnailSizeChanged();
    void watchesFoldersChanged();
    void measuresLocalFoldersChanged();
    void showsExtensionColumnChanged();
    void showsAttributesColumnChanged();
    void extensionColumnWidthChanged();
    void sizeColumnWidthChanged();
    void dateColumnWidthChanged();
    void showsCommandLineChanged();
    void panesAreStackedChanged();
    void appearanceChanged();
    void notifiesOnJobFinishChanged();
    void showsDockProgressChanged();
    void analyticsOptInChanged();
    void completedHistoryDaysChanged();

private:
    template <typename T>
    void assign(T &field, T value, void (Preferences::*changed)(), std::string_view key);

    UserDefaults &defaults_;
    std::optional<QPalette> startingPalette_;

    qint64 globalTransfers_ = 0;
    qint64 transfersPerEndpoint_ = 0;
    ConflictPolicy defaultConflictPolicy_ = ConflictPolicy::ask;
    bool showsHiddenFiles_ = false;
    bool usesFunctionKeys_ = false;
    bool searchesAnywhereInName_ = false;
    double thumbnailSize_ = 0;
    bool watchesFolders_ = false;
    bool measuresLocalFolders_ = false;
    bool showsExtensionColumn_ = false;
    bool showsAttributesColumn_ = false;
    double extensionColumnWidth_ = 0;
    double sizeColumnWidth_ = 0;
    double dateColumnWidth_ = 0;
    bool showsCommandLine_ = false;
    bool panesAreStacked_ = false;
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
