#pragma once

// The icons of the entries on this computer that a list or grid draws, for item models that paint many rows
// (a pane's listing, the folder tree). A row asks for the icon of its path each time it is drawn: the answer
// is the icon found for that path, or none at first, when the path is queued for a look-up and the row draws
// its generic icon meanwhile. The look-ups run off the GUI thread in batches, one batch at a time, with
// FileIcon::localIconNames; the icons themselves come from IconTheme::firstOf, which keeps one per type, so
// a folder of many files of a few types looks the theme up a few times. Only the paths that are drawn are
// ever looked at, so a folder of any size lists as fast as before and its files are read only as their rows
// come on screen.
//
// GUI thread only.

#include "Corvane/Threads/Background.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace corvane {

class LocalIcons : public QObject {
    Q_OBJECT
public:
    explicit LocalIcons(QObject *parent = nullptr);

    // The icon found for `path`, or none while it is looked up (asked for here when it is not yet) or when
    // nothing was found there.
    std::optional<QIcon> icon(const QString &path);

    // The folder may have changed: each path is looked up again when next drawn, and keeps the icon found
    // before until the new one arrives. Paths not drawn since the previous call are forgotten.
    void refresh();

signals:
    // The icons of these paths were found (the rows that show them are drawn again).
    void arrived(const QStringList &paths);

private:
    struct Known {
        QIcon icon;
        std::int64_t generation = 0;
    };

    void ask(const QString &path);
    void startBatch();

    QHash<QString, Known> known_;
    QStringList queued_;
    QSet<QString> asked_;
    std::int64_t generation_ = 0;
    bool batchPosted_ = false;
    BackgroundTask running_;
};

} // namespace corvane
