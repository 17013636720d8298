#include "Corvane/Shared/DiagnosticsModel.h"

#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/ThreadHandOver.h"
#include "TransferCore/Diagnostics/StallLog.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace corvane {

DiagnosticsModel::DiagnosticsModel(QObject *parent) : QObject(parent) {}

void DiagnosticsModel::record(std::string_view category, std::string_view message)
{
    // The copy follows the log in place: append, then drop from the front what the log dropped, so a record
    // costs one entry, not a copy of the whole list.
    DiagnosticEntry entry = log_->record(category, redactor_.redact(message), currentDate());
    if (std::exchange(rereadsLog_, false)) {
        setEntries(log_->allEntries());
        return;
    }
    const std::size_t limit = log_->limit();
    if (limit == 0)
        return;
    if (entries_.size() >= limit)
        entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(limit - 1));
    entries_.push_back(std::move(entry));
    emit entriesChanged();
}

void DiagnosticsModel::setEntries(std::vector<DiagnosticEntry> entries)
{
    if (entries == entries_)
        return;
    entries_ = std::move(entries);
    emit entriesChanged();
}

void DiagnosticsModel::setRedactor(Redactor redactor)
{
    redactor_ = std::move(redactor);
    emit redactorChanged();
}

void DiagnosticsModel::clear()
{
    runInBackground(
        this, [log = log_](std::stop_token) { log->clear(); },
        [this](const Outcome<void> &) {
            setEntries({});
            rereadsLog_ = true;
        });
}

MainThreadWatchdog::Poster guiThreadPoster()
{
    QPointer<QCoreApplication> application = QCoreApplication::instance();
    return [application](std::function<void()> probe) {
        // Once the application object is gone the probe is never answered, and no stall is reported.
        if (application)
            postTo(application.data(), std::move(probe));
    };
}

std::unique_ptr<MainThreadWatchdog> makeApplicationWatchdog(std::optional<std::string> stallLogPath)
{
    return std::make_unique<MainThreadWatchdog>(
        [path = std::move(stallLogPath)](const MainThreadWatchdog::Stall &stall) {
            appendStallLine(stall, path);
        },
        0.2, 0.1, guiThreadPoster());
}

} // namespace corvane
