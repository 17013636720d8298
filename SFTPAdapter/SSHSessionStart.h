#pragma once

// Turning a server address into a live SSH transport: name resolution, dialling, the libssh2 session with
// the product's algorithm preferences and time-outs, and the handshake. Every function here blocks on the
// network; the connector calls them without holding its lock. A failure closes whatever it had opened
// (without a disconnect message) before the error is raised.
//
// Algorithm preferences, applied to what the linked libssh2 offers: the AES-GCM ciphers first where the
// library has them, then the library's own order; key exchange without "diffie-hellman-group1-sha1" and the
// extension markers "ext-info-c" and "kex-strict-c-v00@openssh.com" (a library that negotiates them adds
// them itself); host-key methods without "ssh-rsa" (SHA-1 signatures) and its certificate form.

#include "SFTPAdapter/HostResolver.h"
#include "SFTPAdapter/SSHConnection.h"
#include "SFTPAdapter/SSHTimeouts.h"
#include "SFTPAdapter/UniqueSocket.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <libssh2.h>

namespace corvane {

// A fixed list of ciphers for both directions, or none for the product's preferences. An empty list leaves
// the library's defaults alone.
using CipherList = std::optional<std::vector<std::string>>;

// Resolves `host` (unless `tunnelSocket` is open: then the session runs over that socket and nothing is
// resolved or dialled) and starts a session. Throws the resolver's, the dial's or the handshake's
// TransferError. A stop requested on `stop` ends whichever step is under way at once (cancelled).
SSHConnection openConnection(const std::string &host, std::int64_t port, const CipherList &onlyCiphers,
                             UniqueSocket tunnelSocket, const SSHTimeouts &timeouts,
                             const std::stop_token &stop = {});

// Dials `addresses` unless `socket` is open, creates a blocking libssh2 session with the preferences and the
// library time-out, and completes the handshake. Throws TransferError: the dial's error unchanged;
// protocolFailure "could not start an SSH session"; timedOut "the server <host> did not answer within <N> s"
// when the handshake used up the library time-out (a server that accepted and said nothing, or stopped
// halfway through its banner), the library's text going to the log; any other "SSH handshake" error of
// sessionError; cancelled once `stop` is requested (the socket is shut down, so the handshake returns).
SSHConnection startSession(const std::string &host, std::int64_t port,
                           const std::vector<ResolvedAddress> &addresses, const CipherList &onlyCiphers,
                           UniqueSocket socket, const SSHTimeouts &timeouts,
                           const std::stop_token &stop = {});

// Sets the cipher, key-exchange and host-key preferences of a session before its handshake.
void applyAlgorithmPreferences(LIBSSH2_SESSION *session, const CipherList &onlyCiphers);

// The names the library supports for one method type (LIBSSH2_METHOD_KEX, _HOSTKEY, _CRYPT_CS, ...), in
// the library's order; empty when it names none.
std::vector<std::string> supportedAlgorithms(LIBSSH2_SESSION *session, int methodType);

// The preferences as applied to lists of supported names (what applyAlgorithmPreferences sets).
std::vector<std::string> preferredCiphers(const std::vector<std::string> &supported);
std::vector<std::string> acceptableKeyExchanges(const std::vector<std::string> &supported);
std::vector<std::string> acceptableHostKeyMethods(const std::vector<std::string> &supported);

} // namespace corvane
