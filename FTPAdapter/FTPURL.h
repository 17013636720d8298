#pragma once

// How the FTP back-end names a server location for libcurl. Every path becomes absolute: the first URL path
// segment is an encoded "/" ("%2F"), so libcurl starts from the server's root rather than from the folder the
// account lands in after signing in. "." and ".." components are kept as written (the session also tells
// libcurl not to squash them), so a path never silently turns into another folder. Pure functions; any
// thread.

#include "TransferCore/TransferProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

enum class FTPURLKind {
    file,
    folder, // ends in "/"
};

class FTPURL {
public:
    // "ftp" for ftp and ftpsExplicit (explicit TLS upgrades a plain connection), "ftps" for ftpsImplicit;
    // "sftp" and "scp" for the others.
    static std::string_view scheme(TransferProtocol protocol);

    // "<scheme>://<host>:<port>", an IPv6 literal in brackets, the port always written.
    static std::string origin(std::string_view host, std::int64_t port, TransferProtocol protocol);

    // The origin followed by "/".
    static std::string root(std::string_view host, std::int64_t port, TransferProtocol protocol);

    // The URL of `path` (empty components dropped, each one percent-encoded).
    static std::string url(std::string_view host, std::int64_t port, TransferProtocol protocol,
                           std::string_view path, FTPURLKind kind);

    // Whether `text` is a host name, an IPv4 address or an IPv6 literal (optionally in brackets), judged only
    // by its characters.
    static bool isValidHost(std::string_view text);

    // True when no character is below 0x20 or equal to 0x7F.
    static bool hasNoControlCharacters(std::string_view text);

    // `component` with every character outside the Unicode letters, marks and numbers and "-._~!$&'()*+,:@"
    // written as "%XX" per UTF-8 byte. Bytes that are not valid UTF-8 are encoded byte by byte.
    static std::string encodeComponent(std::string_view component);
};

} // namespace corvane
