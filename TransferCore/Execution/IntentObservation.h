#pragma once

// Looking at the paths of an intent before it is reconciled. A path is looked at only through the file
// service of the place where it lives; the caller says which paths those are, and every other path is
// unreadable without being looked at, so that a server's path is never judged by what happens to stand at
// the same path on this machine's disk (or on another server).

#include "TransferCore/Execution/PathObservation.h"
#include "TransferCore/OperationIntent.h"

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class FileService;

// The paths a mutation touches, in the order they are looked at: the path of a delete; from, then to, of a
// rename; partial, then target, of a move into place.
std::vector<std::string> mutationPaths(const OperationIntent::Mutation &mutation);

// What `path` is on `service`: its entry, absent when the service says notFound, unreadable after any other
// failure (a lost connection and a cancellation included). Blocks on the service; never throws.
PathObservation observePath(FileService &service, const std::string &path, std::stop_token stop);

// Whether a path lives where a file service reaches.
using PathFilter = std::function<bool(std::string_view path)>;

// The observations of `intent`'s paths, each looked at through `service` (as observePath does) when
// `reachable` accepts it and unreadable otherwise. Blocks on the service; never throws.
PathObservations observeIntentPaths(const OperationIntent &intent, FileService &service,
                                    const PathFilter &reachable, std::stop_token stop);

} // namespace corvane
