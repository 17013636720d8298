/*
 * Keeps a bounded queue of redacted entries and renders entries as text. Recording redacts first
 * and takes the lock only to append and trim; readers get a copy, so a report can be built without
 * holding the lock.
 */
#include "TransferCore/Diagnostics/DiagnosticLog.h"

#include "TransferCore/IsoDateText.h"

namespace corvane {

DiagnosticLog::DiagnosticLog(Redactor redactor, std::size_t limit)
    : redactor_(std::move(redactor)), limit_(limit)
{}

DiagnosticEntry DiagnosticLog::record(std::string_view category, std::string_view message, Date timestamp)
{
    // Redacting needs no lock: the redactor never changes.
    DiagnosticEntry entry{timestamp, std::string(category), redactor_.redact(message)};
    const std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    // With a limit of zero the new entry itself is dropped here, yet the caller still receives it.
    while (entries_.size() > limit_)
        entries_.pop_front();
    return entry;
}

std::vector<DiagnosticEntry> DiagnosticLog::allEntries() const
{
    const std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

void DiagnosticLog::clear()
{
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

std::string diagnosticsReportText(const std::vector<DiagnosticEntry> &entries)
{
    std::string report;
    for (const DiagnosticEntry &entry : entries) {
        // Compares addresses, not values, so a later entry equal to the first still gets its line
        // feed.
        if (&entry != &entries.front())
            report += '\n';
        report += isoDateTimeText(entry.timestamp);
        report += " [";
        report += entry.category;
        report += "] ";
        report += entry.message;
    }
    return report;
}

} // namespace corvane
