#pragma once

// A copy or move between the panes that waits for the user's confirmation. Staged by the copy and move
// commands, by paste and by the automation action that sends files to a server; the confirmation sheet shows
// it and lets the user choose what happens when a name is already there.

#include "Corvane/Pane/PaneModel.h"
#include "TransferCore/ConflictPolicy.h"
#include "TransferCore/TransferOperation.h"
#include "TransferCore/Uuid.h"

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct PendingTransfer {
    Uuid id;                          // new for every staging; the sheet is shown per id
    std::vector<std::string> sources; // full paths of the items
    std::vector<std::string> names;   // their names, in the order of `sources`
    TransferOperation operation = TransferOperation::copy;
    QPointer<PaneModel> source;               // where the items come from (null once that tab is closed)
    QPointer<PaneModel> destination;          // the pane that receives them
    std::string destinationLocation;          // the destination's folder when staged; the transfer goes there
    std::optional<Uuid> destinationProfileID; // the destination's server when staged; none on this computer
    std::optional<Uuid> sourceProfileID;
    ConflictPolicy policy = ConflictPolicy::ask; // the sheet's first answer for names already there
    // The names the destination's loaded listing already holds, compared without regard to case; none when it
    // had no loaded listing.
    std::optional<std::vector<std::string>> alreadyThere;
    // The items are given paths, not entries of the source pane's folder: the sheet lists their full paths.
    bool sourcesElsewhere = false;
    // The hidden items of the source folder that are not among the items although everything the source pane
    // showed is (hiddenItemsLeftOut); the sheet says so.
    std::size_t hiddenLeftOut = 0;

    // A copy into the very folder its items lie in, on this computer: a copy, both sides on this computer,
    // and every source directly in `destinationLocation` (as text). True for no sources at all. Such items
    // are copied beside themselves under free names, so the sheet asks nothing about names already there.
    bool isCopyIntoSameFolder() const;

    // A new record of `sources` (with their `names`, in step) from `source` (none: this computer) into the
    // folder `destination` shows now: the panes' servers of this moment, `policy` as the first answer, the
    // names the destination already lists, and sources taken from the source pane's folder.
    static PendingTransfer staged(std::vector<std::string> sources, std::vector<std::string> names,
                                  TransferOperation operation, PaneModel *source, PaneModel &destination,
                                  ConflictPolicy policy);

    friend bool operator==(const PendingTransfer &a, const PendingTransfer &b)
    {
        return a.id == b.id && a.sources == b.sources && a.names == b.names && a.operation == b.operation &&
               a.source.data() == b.source.data() && a.destination.data() == b.destination.data() &&
               a.destinationLocation == b.destinationLocation &&
               a.destinationProfileID == b.destinationProfileID && a.sourceProfileID == b.sourceProfileID &&
               a.policy == b.policy && a.alreadyThere == b.alreadyThere &&
               a.sourcesElsewhere == b.sourcesElsewhere && a.hiddenLeftOut == b.hiddenLeftOut;
    }
};

// How many hidden items of the folder `source` shows a copy or move of the entries `names` leaves out: the
// hidden names of its listing while the pane does not show them, when `names` hold every entry it shows (one
// who takes all there is to see means the whole folder); 0 otherwise, and while the pane shows hidden files.
std::size_t hiddenItemsLeftOut(const PaneModel &source, const std::vector<std::string> &names);

// The id of the server `pane` shows; none for a pane on this computer, and for no pane.
std::optional<Uuid> profileIDOf(const PaneModel *pane);

// Those of `names` that `destination`'s loaded listing holds, compared without regard to case, in the order
// of `names`; none while the destination has no loaded listing (loading, failed, empty folder).
std::optional<std::vector<std::string>> namesAlreadyThere(const PaneModel &destination,
                                                          const std::vector<std::string> &names);

} // namespace corvane
