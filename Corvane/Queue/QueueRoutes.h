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
#include <utility>
#include <vector>

namespace corvane {

class ConnectionModel;
class ConnectionProfile;
class PaneModel;
struct TransferJob;

// The side of `profile`'s server, or this computer when none.
QueueSide queueSideOf(const std::optional<ConnectionProfile> &profile, ConnectionModel &connections);
// The side a pane shows: the archive it shows the inside of, else its saved server, else this computer (also
// for no pane).
QueueSide queueSideOf(const PaneModel *pane, ConnectionModel &connections);
// The side of a restored job that reads inside the archive at `archivePath` on this computer.
QueueSide archiveSide(const std::string &archivePath);

// The two sides of a restored job that involves a server or reads inside an archive: the saved server of the
// job's server place (by its profile id, else the one whose endpoint is the place's: host as text, port,
// protocol) and this computer, in the order of the job's places; a source inside an archive reads the
// archive again. None with no such server, with two or more (never another account's), and for a job between
// two servers.
std::optional<std::pair<QueueSide, QueueSide>>
providersForRestoredJob(const TransferJob &job, const std::vector<ConnectionProfile> &saved,
                        ConnectionModel &connections);

// What the jobs of a route from `source` to `destination` share: the two sides and where they write.
JobTerms routeTerms(QueueSide source, QueueSide destination, std::string destinationRoot,
                    ConflictPolicy policy);

} // namespace corvane
