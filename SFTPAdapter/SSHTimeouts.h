#pragma once

#include <chrono>

namespace corvane {

// How long the steps of an SSH connection set-up may take. The defaults are the product's; tests shorten
// them to reach a deadline without waiting it out.
struct SSHTimeouts {
    // Name resolution (HostResolver::resolve).
    std::chrono::duration<double> resolution = std::chrono::seconds(10);
    // Dialling the whole list of addresses, not each address.
    std::chrono::milliseconds dial = std::chrono::seconds(20);
    // Receive and send time-outs of a dialled socket.
    std::chrono::milliseconds socketIO = std::chrono::seconds(20);
    // libssh2's own time-out for every blocking call of the session.
    std::chrono::milliseconds session = std::chrono::milliseconds(30000);
};

} // namespace corvane
