#include "Corvane/Widgets/LocalIcons.h"

#include "Corvane/Widgets/FileIcon.h"
#include "Corvane/Widgets/IconTheme.h"

#include <QTimer>

#include <utility>
#include <vector>

namespace corvane {

namespace {

// Enough for a screen of rows; a long scroll queues the rest for the next batches.
constexpr qsizetype batchSize = 128;

using Found = std::vector<std::pair<QString, std::optional<QStringList>>>;

} // namespace

LocalIcons::LocalIcons(QObject *parent) : QObject(parent) {}

std::optional<QIcon> LocalIcons::icon(const QString &path)
{
    const auto found = known_.constFind(path);
    if (found == known_.constEnd()) {
        ask(path);
        return std::nullopt;
    }
    if (found->generation != generation_)
        ask(path);
    if (found->icon.isNull())
        return std::nullopt;
    return found->icon;
}

void LocalIcons::refresh()
{
    for (auto known = known_.begin(); known != known_.end();) {
        if (known->generation < generation_ && !asked_.contains(known.key()))
            known = known_.erase(known);
        else
            ++known;
    }
    ++generation_;
}

void LocalIcons::ask(const QString &path)
{
    if (asked_.contains(path))
        return;
    asked_.insert(path);
    queued_.append(path);
    // The rows drawn in one paint go out together, after it.
    if (!batchPosted_ && !running_.isValid()) {
        batchPosted_ = true;
        QTimer::singleShot(0, this, &LocalIcons::startBatch);
    }
}

void LocalIcons::startBatch()
{
    batchPosted_ = false;
    if (queued_.isEmpty() || running_.isValid())
        return;
    // The latest asked first: those are the rows on screen now.
    QStringList batch = queued_.mid(std::max<qsizetype>(0, queued_.size() - batchSize));
    queued_.resize(queued_.size() - batch.size());
    const std::int64_t generation = generation_;
    running_ = runInBackground(
        this,
        [batch](std::stop_token stop) {
            Found found;
            for (const QString &path : batch) {
                if (stop.stop_requested())
                    break;
                found.emplace_back(path, FileIcon::localIconNames(path));
            }
            return found;
        },
        [this, batch, generation](Outcome<Found> outcome) {
            running_ = {};
            QStringList paths;
            if (!outcome.succeeded()) {
                // Asked for again when next drawn.
                for (const QString &path : batch)
                    asked_.remove(path);
            } else {
                for (auto &[path, names] : outcome.value()) {
                    asked_.remove(path);
                    // Nothing there any more: the generic icon comes back.
                    known_.insert(path, Known{names ? IconTheme::firstOf(*names) : QIcon(), generation});
                    paths.append(path);
                }
            }
            if (!paths.isEmpty())
                emit arrived(paths);
            startBatch();
        });
}

} // namespace corvane
