#pragma once

// Readers of every row of the queue model: what the arriving lists, the volumes' ejection and the transfer
// activity ask of the whole queue. The model need not hold every row whole, so these read the queues' entries
// a page at a time on the background helper and keep what the model says of each row now (its state, bytes,
// verification, detail); the entries of items that have no row are left out. `done` runs on the GUI thread,
// not once `receiver` is gone.

#include "Corvane/Queue/QueueRow.h"
#include "Corvane/Threads/Background.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace corvane {

class QueueModel;

// The unfinished rows (not removals) of queues whose destination is `destinationKey`, whose target lies
// directly in `folder`, in row order. None without a destination key.
void readArrivingRows(const QueueModel &model, std::string folder, std::optional<std::string> destinationKey,
                      QObject *receiver, std::function<void(std::vector<QueueRow>)> done);
// The paths on this machine that unfinished rows (not completed, failed or cancelled) still work on, in row
// order: the source of a row whose route reads from this machine (a move removes it at the end) and the
// target of one whose route writes to it. Ejecting a volume is refused while one of them lies on it.
void readBusyLocalPaths(const QueueModel &model, QObject *receiver,
                        std::function<void(Outcome<std::vector<std::string>>)> done);

} // namespace corvane
