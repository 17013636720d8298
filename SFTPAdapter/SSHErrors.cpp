/*
 * Turns the state libssh2 keeps after a failed call into a TransferError with a category, a code
 * text and a message. For an SFTP request, currentSftpStatus first settles whether the server
 * answered: a non-zero status goes through sftpStatusCategory, while 0 falls back to sessionError
 * and the session's own code. That state sits in the session and the SFTP handle, so read it
 * before another call on them replaces it.
 */
#include "SFTPAdapter/SSHErrors.h"

#include <array>

namespace corvane {

TransferErrorCategory sessionErrorCategory(int code)
{
    switch (code) {
    case LIBSSH2_ERROR_SOCKET_SEND:
    case LIBSSH2_ERROR_TIMEOUT:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_SOCKET_TIMEOUT:
    case LIBSSH2_ERROR_SOCKET_RECV:
        return TransferErrorCategory::network;
    case LIBSSH2_ERROR_PASSWORD_EXPIRED:
    case LIBSSH2_ERROR_AUTHENTICATION_FAILED:
    case LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED:
        return TransferErrorCategory::authentication;
    case LIBSSH2_ERROR_HOSTKEY_INIT:
    case LIBSSH2_ERROR_HOSTKEY_SIGN:
        return TransferErrorCategory::trust;
    default:
        return TransferErrorCategory::protocolFailure;
    }
}

TransferErrorCategory sftpStatusCategory(unsigned long status)
{
    using enum TransferErrorCategory;
    // Statuses 2 (no such file) to 15 (quota exceeded), in order.
    static constexpr std::array<TransferErrorCategory, 14> byStatus{
        notFound,         permissionDenied,     protocolFailure, protocolFailure, protocolFailure,
        protocolFailure,  unsupportedOperation, protocolFailure, notFound,        protocolFailure,
        permissionDenied, protocolFailure,      quotaOrSpace,    quotaOrSpace};
    // Testing for less than 2 first keeps the unsigned subtraction from wrapping. Status 3 gives
    // index 1, permissionDenied; 15 gives index 13, the last entry; 16 gives 14 and is turned away
    // here.
    if (status < 2 || status - 2 >= byStatus.size())
        return protocolFailure;
    return byStatus[status - 2];
}

TransferError sessionError(LIBSSH2_SESSION *session, std::string_view operation)
{
    char *text = nullptr;
    // The final 0 asks for no copy: the text stays the session's, so it is not freed here and is
    // copied into the error's message below.
    const int code = libssh2_session_last_error(session, &text, nullptr, 0);
    const std::string_view libraryMessage = text != nullptr && *text != '\0' ? text : "unknown";
    return TransferError(sessionErrorCategory(code), "libssh2:" + std::to_string(code),
                         std::string(operation) + ": " + std::string(libraryMessage));
}

unsigned long currentSftpStatus(LIBSSH2_SFTP *sftp, LIBSSH2_SESSION *session)
{
    if (libssh2_session_last_errno(session) != LIBSSH2_ERROR_SFTP_PROTOCOL)
        return 0;
    return libssh2_sftp_last_error(sftp);
}

TransferError sftpError(LIBSSH2_SFTP *sftp, LIBSSH2_SESSION *session, std::string_view operation,
                        std::string_view path)
{
    return sftpError(currentSftpStatus(sftp, session), session, operation, path);
}

TransferError sftpError(unsigned long status, LIBSSH2_SESSION *session, std::string_view operation,
                        std::string_view path)
{
    // Without a status the path joins the operation, so "rename" on "/a" reads "rename /a: " and
    // then the library's message.
    if (status == 0)
        return sessionError(session, std::string(operation) + " " + std::string(path));
    return TransferError(sftpStatusCategory(status), "sftp:" + std::to_string(status),
                         std::string(operation) + " failed for " + std::string(path));
}

namespace SFTPProbe {

std::string libraryVersion()
{
    const char *version = libssh2_version(0);
    return version != nullptr ? version : "";
}

} // namespace SFTPProbe
} // namespace corvane
