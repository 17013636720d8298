/*
 * Parses the model server's written address and decides whether its host is this computer.
 * parseModelServerAddress looks at the form alone and makes no network call, so its result may
 * still name another machine. loopbackAddressOf makes that decision: it checks an IP address
 * directly, and resolves a name and checks each address found. It returns a numeric address, so a
 * caller that connects to it uses the address that was checked and has no need to resolve the name
 * again.
 */
#include "OnDeviceAssistant/ModelServerAddress.h"

#include "TransferCore/UnicodeText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace corvane {

namespace {

constexpr std::uint16_t defaultPort = 11434;

std::optional<std::uint16_t> parsedPort(std::string_view text)
{
    // from_chars takes no sign or leading space for an unsigned value and stops at the first
    // character that is not a digit, hence the check of `end`: "80a" is refused. 65536 fits in
    // `value` and is caught by the range test; a number too large for `value` is caught by
    // `error`.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool isLoopback(const in_addr &address)
{
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool isLoopback(const in6_addr &address)
{
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return true;
    if (!IN6_IS_ADDR_V4MAPPED(&address))
        return false;
    in_addr mapped{};
    std::memcpy(&mapped.s_addr, &address.s6_addr[12], sizeof mapped.s_addr);
    return isLoopback(mapped);
}

std::string addressText(const sockaddr *address)
{
    // The IPv6 length also has room for any IPv4 text.
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof text);
    return text;
}

struct AddressListCleanup {
    void operator()(addrinfo *list) const { freeaddrinfo(list); }
};

// Every address `name` resolves to, in the resolver's order; empty when it does not resolve.
std::vector<std::string> resolved(const std::string &name)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return {};
    // Frees the list on every way out, which is possible because the addresses are copied out as
    // text.
    const std::unique_ptr<addrinfo, AddressListCleanup> owned(found);
    std::vector<std::string> addresses;
    for (const addrinfo *entry = found; entry != nullptr; entry = entry->ai_next)
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
            addresses.push_back(addressText(entry->ai_addr));
    return addresses;
}

bool isIpAddress(const std::string &text)
{
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

} // namespace

std::optional<ModelServerAddress> parseModelServerAddress(std::string_view text)
{
    text = trimmed(text, Trim::whiteSpaceAndLineBreaks);
    constexpr std::string_view scheme = "http://";
    if (!lowercased(text.substr(0, scheme.size())).starts_with(scheme))
        return std::nullopt;
    std::string_view rest = text.substr(scheme.size());
    // One final slash is dropped. A second one stays in `rest` and is refused by the next test.
    if (rest.ends_with('/'))
        rest.remove_suffix(1);
    if (rest.find_first_of("/?#@ \t") != std::string_view::npos)
        return std::nullopt;

    ModelServerAddress address;
    std::string_view portText;
    // Brackets keep an IPv6 address's colons apart from the port's: "[::1]:8080" gives host "::1"
    // and port text "8080".
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        address.host = std::string(rest.substr(1, close - 1));
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return std::nullopt;
        portText = after.empty() ? after : after.substr(1);
        in6_addr v6{};
        if (inet_pton(AF_INET6, address.host.c_str(), &v6) != 1)
            return std::nullopt;
        if (!after.empty() && portText.empty())
            return std::nullopt;
    } else {
        // The first colon ends the host, so IPv6 without brackets is refused: "::1" leaves an
        // empty host, and "fe80::1" leaves the port text ":1", which is no number.
        const std::size_t colon = rest.find(':');
        address.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = rest.substr(colon + 1);
            if (portText.empty())
                return std::nullopt;
        }
    }
    if (address.host.empty())
        return std::nullopt;
    // A colon with nothing after it was refused above, so empty port text here means that no port
    // was written.
    if (portText.empty()) {
        address.port = defaultPort;
    } else {
        const std::optional<std::uint16_t> port = parsedPort(portText);
        if (!port)
            return std::nullopt;
        address.port = *port;
    }
    return address;
}

bool isLoopbackAddress(std::string_view ip)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(ip);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return isLoopback(v4);
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && isLoopback(v6);
}

std::optional<std::string> loopbackAddressOf(const ModelServerAddress &address)
{
    if (isIpAddress(address.host)) {
        if (!isLoopbackAddress(address.host))
            return std::nullopt;
        return address.host;
    }
    const std::vector<std::string> addresses = resolved(address.host);
    if (addresses.empty())
        return std::nullopt;
    for (const std::string &ip : addresses)
        if (!isLoopbackAddress(ip))
            return std::nullopt;
    return addresses.front();
}

} // namespace corvane
