#pragma once

// The in-memory diagnostic log: each message redacted by the log's own Redactor, stamped, and kept up to a
// limit, the oldest dropped first. Never written to disk. Every member is safe to call from any thread; calls
// run one at a time, so entries stay in the order of recording.

#include "TransferCore/Diagnostics/Redactor.h"
#include "TransferCore/StoredDate.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct DiagnosticEntry {
    Date timestamp;
    std::string category;
    std::string message; // already redacted
    bool operator==(const DiagnosticEntry &) const = default;
};

class DiagnosticLog {
public:
    static constexpr std::size_t applicationLimit = 5000;

    DiagnosticLog(Redactor redactor, std::size_t limit);

    // Appends the entry (the message redacted, the category as given) and drops the oldest beyond the limit.
    // Gives the entry as appended.
    DiagnosticEntry record(std::string_view category, std::string_view message, Date timestamp);
    std::size_t limit() const { return limit_; }
    std::vector<DiagnosticEntry> allEntries() const;
    void clear();

private:
    const Redactor redactor_;
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::deque<DiagnosticEntry> entries_;
};

// The report of `entries`: one line each, "<ISO 8601 time in UTC> [<category>] <message>", joined with line
// feeds, none after the last; empty for no entries.
std::string diagnosticsReportText(const std::vector<DiagnosticEntry> &entries);

} // namespace corvane
