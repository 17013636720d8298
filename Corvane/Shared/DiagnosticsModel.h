#pragma once

// The application's side of the diagnostic log: the one way the application writes a line to it, the copy of
// its entries the settings window shows, and the redactor built from the saved servers. GUI thread only.

#include "TransferCore/Diagnostics/DiagnosticLog.h"
#include "TransferCore/Diagnostics/MainThreadWatchdog.h"
#include "TransferCore/Diagnostics/Redactor.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class DiagnosticsModel : public QObject {
    Q_OBJECT

public:
    explicit DiagnosticsModel(QObject *parent = nullptr);

    // Redacts `message` with the model's redactor (the saved servers' names, then paths, addresses and
    // secrets), stamps it now and appends it to the log; `entries` then holds the log's list. The category
    // ("session", "power", "network", "queue") is stored as given.
    void record(std::string_view category, std::string_view message);

    // The log's entries, oldest first.
    const std::vector<DiagnosticEntry> &entries() const { return entries_; }

    const Redactor &redactor() const { return redactor_; }
    // Rebuilt from the profiles' host names and user names each time they load; entries already recorded
    // stay as they are.
    void setRedactor(Redactor redactor);

    // One line per entry, "<time> [<category>] <message>", joined with line feeds; empty without entries.
    std::string reportText() const { return diagnosticsReportText(entries_); }

    // Empties the log on the background helper, then `entries` on the GUI thread; returns at once. Lines
    // recorded while the log is being emptied leave the shown list too, and come back with the next line
    // recorded (which takes the log's whole list). Recording goes on afterwards.
    void clear();

signals:
    void entriesChanged();
    void redactorChanged();

private:
    // Signals entriesChanged only when the list differs.
    void setEntries(std::vector<DiagnosticEntry> entries);

    // Shared with a clear under way, which may outlast the model.
    std::shared_ptr<DiagnosticLog> log_ =
        std::make_shared<DiagnosticLog>(Redactor(), DiagnosticLog::applicationLimit);
    // Set once a clear has emptied `entries`: the next record takes the log's whole list.
    bool rereadsLog_ = false;
    Redactor redactor_;
    std::vector<DiagnosticEntry> entries_;
};

// Posts a watchdog probe to the GUI thread's event loop (the application object's thread).
MainThreadWatchdog::Poster guiThreadPoster();

// The application's watchdog, not started: threshold 0.2 s, interval 0.1 s, each stall appended to the file
// at `stallLogPath` (from CORVANE_STALL_LOG) when there is one. Make it on the GUI thread once the
// application object exists.
std::unique_ptr<MainThreadWatchdog> makeApplicationWatchdog(std::optional<std::string> stallLogPath);

} // namespace corvane
