#pragma once

// The settings of a listing's look: the thumbnail size and the optional columns with their widths. One
// property per key of the settings store, read when the group is made and written through at every
// assignment, as Preferences describes. The thumbnail size is held within 48 to 160 on reading (not written
// back); a thumbnail size or column width that is not a finite number reads as its default. GUI thread.

#include "Platform/UserDefaults.h"

#include <QObject>

namespace corvane {

class ListingPreferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(double thumbnailSize READ thumbnailSize WRITE setThumbnailSize NOTIFY thumbnailSizeChanged)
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

public:
    static constexpr double defaultThumbnailSize = 80.0;
    static constexpr double smallestThumbnailSize = 48.0;
    static constexpr double largestThumbnailSize = 160.0;
    static constexpr double defaultExtensionColumnWidth = 54.0;
    static constexpr double defaultSizeColumnWidth = 76.0;
    static constexpr double defaultDateColumnWidth = 150.0;

    // Reads every property from `defaults`, whose defaults are registered already; `defaults` outlives this.
    explicit ListingPreferences(UserDefaults &defaults, QObject *parent = nullptr);

    double thumbnailSize() const { return thumbnailSize_; }
    bool showsExtensionColumn() const { return showsExtensionColumn_; }
    bool showsAttributesColumn() const { return showsAttributesColumn_; }
    double extensionColumnWidth() const { return extensionColumnWidth_; }
    double sizeColumnWidth() const { return sizeColumnWidth_; }
    double dateColumnWidth() const { return dateColumnWidth_; }
    // A thumbnail size held within 48 to 160 points; a size that is not a finite number reads as the default.
    // Whoever lays pictures out reads the size through this, since a set value is stored as given.
    static double clampedThumbnailSize(double size);

    void setThumbnailSize(double value);
    void setShowsExtensionColumn(bool value);
    void setShowsAttributesColumn(bool value);
    void setExtensionColumnWidth(double value);
    void setSizeColumnWidth(double value);
    void setDateColumnWidth(double value);

signals:
    void thumbnailSizeChanged();
    void showsExtensionColumnChanged();
    void showsAttributesColumnChanged();
    void extensionColumnWidthChanged();
    void sizeColumnWidthChanged();
    void dateColumnWidthChanged();

private:
    UserDefaults &defaults_;
    double thumbnailSize_ = 0;
    bool showsExtensionColumn_ = false;
    bool showsAttributesColumn_ = false;
    double extensionColumnWidth_ = 0;
    double sizeColumnWidth_ = 0;
    double dateColumnWidth_ = 0;
};

} // namespace corvane
