#pragma once

#include "SFTPAdapter/HostResolver.h"
#include "SFTPAdapter/UniqueSocket.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Connects a TCP socket to the first of `addresses` (tried in order) that answers, all within one deadline
// of `deadline` from now: an address whose connect is refused is left at once for the next, one that never
// answers uses up what remains of the deadline. The connected socket is blocking again, has receive and send
// time-outs of `ioTimeout` and Nagle's algorithm off. Blocks. Throws TransferError network
// "could not connect to <host>:<port>" when no address could be connected; `host` and `port` serve only
// that message.
UniqueSocket dial(const std::vector<ResolvedAddress> &addresses, const std::string &host, std::int64_t port,
                  std::chrono::milliseconds deadline, std::chrono::milliseconds ioTimeout);

} // namespace corvane
