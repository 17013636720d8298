/*
 * Turns a host and port, or an already open socket, into an SSHConnection whose handshake is
 * complete. openConnection resolves the host only when it gets no open tunnel socket; startSession
 * then dials if needed, creates the session, sets the preferences and shakes hands. Preferences
 * must be set before the handshake, because that is when both sides settle on algorithms. The list
 * helpers take the library's supported names and keep their order, apart from names they move
 * forward or drop.
 */
#include "SFTPAdapter/SSHSessionStart.h"

#include "SFTPAdapter/Libssh2Library.h"
#include "SFTPAdapter/SSHDial.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace corvane {
namespace {

constexpr std::array<std::string_view, 2> preferredCipherNames{"aes128-gcm@openssh.com",
                                                               "aes256-gcm@openssh.com"};

const std::set<std::string, std::less<>> &refusedKeyExchanges()
{
    static const std::set<std::string, std::less<>> names{"diffie-hellman-group1-sha1", "ext-info-c",
                                                          "kex-strict-c-v00@openssh.com"};
    return names;
}

const std::set<std::string, std::less<>> &refusedHostKeyMethods()
{
    // The certificate form needs its own entry because names are matched whole; "rsa-sha2-256" and
    // "rsa-sha2-512" pass.
    static const std::set<std::string, std::less<>> names{"ssh-rsa", "ssh-rsa-cert-v01@openssh.com"};
    return names;
}

// Survivors keep their order, which is the order of preference. Whole names are compared, so
// refusing "diffie-hellman-group1-sha1" does not touch "diffie-hellman-group14-sha1".
std::vector<std::string> without(const std::vector<std::string> &names,
                                 const std::set<std::string, std::less<>> &refused)
{
    std::vector<std::string> kept;
    std::copy_if(names.begin(), names.end(), std::back_inserter(kept),
                 [&](const std::string &name) { return !refused.contains(name); });
    return kept;
}

std::string joined(const std::vector<std::string> &names)
{
    std::string list;
    for (const std::string &name : names) {
        if (!list.empty())
            list += ',';
        list += name;
    }
    return list;
}

void setPreference(LIBSSH2_SESSION *session, int methodType, const std::vector<std::string> &names)
{
    // libssh2 takes the names as one comma-separated string, first choice first. An empty list
    // makes no call.
    if (!names.empty())
        libssh2_session_method_pref(session, methodType, joined(names).c_str());
}

} // namespace

// Leaving out the name suffixes, supported aes256-ctr, aes256-gcm, aes128-gcm becomes aes128-gcm,
// aes256-gcm, aes256-ctr: the first pass follows the preferred order, the second adds the rest. A
// preferred name the library lacks is not added.
std::vector<std::string> preferredCiphers(const std::vector<std::string> &supported)
{
    std::vector<std::string> ordered;
    for (std::string_view preferred : preferredCipherNames) {
        if (std::find(supported.begin(), supported.end(), preferred) != supported.end())
            ordered.emplace_back(preferred);
    }
    for (const std::string &name : supported) {
        if (std::find(preferredCipherNames.begin(), preferredCipherNames.end(), name) ==
            preferredCipherNames.end())
            ordered.push_back(name);
    }
    return ordered;
}

std::vector<std::string> acceptableKeyExchanges(const std::vector<std::string> &supported)
{
    return without(supported, refusedKeyExchanges());
}

std::vector<std::string> acceptableHostKeyMethods(const std::vector<std::string> &supported)
{
    return without(supported, refusedHostKeyMethods());
}

std::vector<std::string> supportedAlgorithms(LIBSSH2_SESSION *session, int methodType)
{
    const char **names = nullptr;
    const int count = libssh2_session_supported_algs(session, methodType, &names);
    // A negative count is a library error and is treated like an empty list.
    if (count <= 0 || names == nullptr)
        return {};
    std::vector<std::string> list;
    for (int index = 0; index < count; ++index) {
        if (names[index] != nullptr)
            list.emplace_back(names[index]);
    }
    // Only the array is freed: the names themselves belong to the library, and `list` holds
    // copies.
    libssh2_free(session, names);
    return list;
}

void applyAlgorithmPreferences(LIBSSH2_SESSION *session, const CipherList &onlyCiphers)
{
    // A given list is used as it stands, without comparing it with what the library supports.
    const std::vector<std::string> ciphers =
        onlyCiphers ? *onlyCiphers : preferredCiphers(supportedAlgorithms(session, LIBSSH2_METHOD_CRYPT_CS));
    setPreference(session, LIBSSH2_METHOD_CRYPT_CS, ciphers);
    setPreference(session, LIBSSH2_METHOD_CRYPT_SC, ciphers);
    setPreference(session, LIBSSH2_METHOD_KEX,
                  acceptableKeyExchanges(supportedAlgorithms(session, LIBSSH2_METHOD_KEX)));
    setPreference(session, LIBSSH2_METHOD_HOSTKEY,
                  acceptableHostKeyMethods(supportedAlgorithms(session, LIBSSH2_METHOD_HOSTKEY)));
}

SSHConnection startSession(const std::string &host, std::int64_t port,
                           const std::vector<ResolvedAddress> &addresses, const CipherList &onlyCiphers,
                           UniqueSocket socket, const SSHTimeouts &timeouts)
{
    if (!socket.isOpen())
        socket = dial(addresses, host, port, timeouts.dial, timeouts.socketIO);

    ensureLibssh2Initialized();
    LIBSSH2_SESSION *session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (session == nullptr)
        throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt,
                            "could not start an SSH session");

    libssh2_session_set_blocking(session, 1);
    applyAlgorithmPreferences(session, onlyCiphers);
    libssh2_session_set_timeout(session, static_cast<long>(timeouts.session.count()));
    if (libssh2_session_handshake(session, socket.get()) != 0) {
        // The error is built before the session is freed, because the library's error number and
        // text live in the session.
        TransferError error = sessionError(session, "SSH handshake");
        // The cause carries whole seconds with the fraction dropped: 30000 ms gives 30, 1500 ms
        // gives 1.
        if (libssh2_session_last_errno(session) == LIBSSH2_ERROR_TIMEOUT)
            error =
                error.withCause({FailureCause::Kind::timedOut,
                                 std::chrono::duration_cast<std::chrono::seconds>(timeouts.session).count(),
                                 {}});
        libssh2_session_free(session);
        throw error;
    }
    return SSHConnection(std::move(socket), session);
}

SSHConnection openConnection(const std::string &host, std::int64_t port, const CipherList &onlyCiphers,
                             UniqueSocket tunnelSocket, const SSHTimeouts &timeouts)
{
    std::vector<ResolvedAddress> addresses;
    // With an open tunnel socket the list stays empty, and startSession does not look at it.
    if (!tunnelSocket.isOpen())
        addresses = HostResolver::resolve(host, port, timeouts.resolution, HostResolver::systemLookup);
    return startSession(host, port, addresses, onlyCiphers, std::move(tunnelSocket), timeouts);
}

} // namespace corvane
