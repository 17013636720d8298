#pragma once

// Comparing the two panes and opening the file tools on them: folders compared by name, size and time on the
// listings the panes hold, or by content on the background helper; the file comparison, checksum, viewer,
// search and split sheets, each shown while its model is set in the window's requests.
//
// Lives on the GUI thread; every member is called there. What went wrong, and the comparisons' outcomes, are
// said through said(), which the application model puts in its messages. The models given must outlive the
// controller.

#include "Corvane/Shared/AppMessage.h"

#include <QFuture>
#include <QObject>
#include <QString>

namespace corvane {

class CommandRegistry;
class PaneSides;
class TransfersController;
class WindowRequests;

class ToolsController : public QObject {
    Q_OBJECT
public:
    ToolsController(PaneSides &sides, WindowRequests &requests, TransfersController &transfers,
                    QObject *parent = nullptr);
    ~ToolsController() override;

    // The time two listed modification times may lie apart and still count as the same.
    static constexpr double comparisonToleranceSeconds = 2;
    // Compares the listings the two sides' current tabs hold by name, size and time, marks the files that
    // differ in both panes (clearing the marks when none do) and says how many in the notice. A pane that
    // shows no listing, or one with names that could not be read, gets the failure alert and no marks
    // change. Reads nothing: an out-of-date listing gives an out-of-date result.
    void compareDirectories();
    // Compares by content the files of the same name in the two sides' current tabs, one pair after the
    // other, both files of a pair at once, on the background helper; the estimate goes to the notice first.
    // Once done, marks the differing names in both panes and counts them in the notice, unless either pane
    // shows another folder, server or flat listing by then (the notice says so, no marks change). Nothing
    // without a listing in both panes; unreadable names or no name in common give the failure alert. The
    // future finishes once the outcome is applied (or at once); nothing cancels the comparison.
    QFuture<void> compareDirectoriesByContent();
    // Opens the file comparison for the first target of each side's current tab; the failure alert when
    // either is not a file with a known path.
    void compareFilesByContent();
    // Opens the checksum tool for the focused pane's targets when all of them are files with known paths;
    // otherwise nothing, and nothing said.
    void showChecksums();
    // Opens the viewer for the focused pane's one target when it is a file with a known path; otherwise
    // nothing, and nothing said (but the transfers' notice for a name no path can be made of).
    void viewInternal();
    // Find Files: a new search, from the default query, in the focused pane's folder.
    void findFiles();
    // Split: asks the focused pane's view for the split sheet (its splitRequest), which cuts the pane's first
    // target into the other pane's folder; the view opens nothing when that target is not a file.
    void split();

    // Registers the comparisons (by content too), Checksums, View in Corvane and Find Files, owned as
    // "tools".
    void registerCommands(CommandRegistry &registry);

signals:
    void said(corvane::AppMessage kind, const QString &text);

private:
    PaneSides &sides_;
    WindowRequests &requests_;
    TransfersController &transfers_;
};

} // namespace corvane
