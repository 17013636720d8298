#pragma once

// Where the local model server listens. Only this computer is accepted: the texts the assistant reads (file
// names, paths, server details, pasted mail) must never leave it. The address is written as
// "http://HOST[:PORT][/]"; the host is an IP address that is a loopback address (127.0.0.0/8, ::1, or ::1's
// IPv4-mapped forms) or a name that resolves to loopback addresses only. A name is resolved each time a
// connection is made, and the connection goes to the address found then, so a name that later resolves
// elsewhere is refused then.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct ModelServerAddress {
    std::string host; // as written, without the brackets of an IPv6 address
    std::uint16_t port = 0;

    friend bool operator==(const ModelServerAddress &, const ModelServerAddress &) = default;
};

// The address the model server listens on when the settings name none.
inline constexpr std::string_view defaultModelServerAddress = "http://127.0.0.1:11434";

// The address in `text`, or none when it is not an "http://" address with a host and nothing but an optional
// port and a final "/" after it (no user name, path, query or fragment). White space around it is ignored;
// without a port, 11434. Says nothing yet about where the host is (loopbackAddressOf).
std::optional<ModelServerAddress> parseModelServerAddress(std::string_view text);

// Whether `ip` (an IPv4 or IPv6 address in text form) is a loopback address of this computer.
bool isLoopbackAddress(std::string_view ip);

// The loopback IP address (text form) to connect to for `address`: its host when that is a loopback IP
// address; for a name, the first address it resolves to, when every address it resolves to is a loopback
// address. None otherwise: another computer, or a name that does not resolve. Blocks while a name is
// resolved; any thread.
std::optional<std::string> loopbackAddressOf(const ModelServerAddress &address);

} // namespace corvane
