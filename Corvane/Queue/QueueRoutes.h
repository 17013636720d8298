#pragma once

// The queue's sides of the application's places: this computer, a saved server (each transfer to it on a
// connection of its own, made again when one drops), or the inside of an archive (a route of its own per
// archive, so that no copy on this computer's route ever reads an archive location); and the terms that the
// jobs of one route share. The transfers, synchronisation and remote editing all name their routes here.
//
// GUI thread only: a server's side reaches the connection model, which must outlive the side's provider.

#include "Corvane/Queue/QueueModel.h"

#include <optional>
#include <string>

namespace corvane {

class ConnectionModel;
class ConnectionProfile;
class PaneModel;

// The side of `profile`'s server, or this computer when none.
QueueSide queueSideOf(const std::optional<ConnectionProfile> &profile, ConnectionModel &connections);
// The side a pane shows: the archive it shows the inside of, else its saved server, else this computer (also
// for no pane).
QueueSide queueSideOf(const PaneModel *pane, ConnectionModel &connections);
// The side of a restored job that reads inside the archive at `archivePath` on this computer.
QueueSide archiveSide(const std::string &archivePath);

// What the jobs of a route from `source` to `destination` share: the direction, the job endpoint (the
// destination's server, else the source's, else a stand-in for this computer) and where they write.
JobTerms routeTerms(QueueSide source, QueueSide destination, std::string destinationRoot,
                    ConflictPolicy policy);

} // namespace corvane
