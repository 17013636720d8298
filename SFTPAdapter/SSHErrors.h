#pragma once

// Everything that leaves the SSH back-end is a TransferError. These two functions read the library's state
// right after a call reported failure and name the attempt with a short phrase ("sign in", "rename"):
// session failures become "libssh2:<code>" and "<operation>: <library's message>", SFTP statuses become
// "sftp:<n>" and "<operation> failed for <path>". Neither sets a side.

#include "TransferCore/TransferError.h"

#include <string>
#include <string_view>

#include <libssh2.h>
#include <libssh2_sftp.h>

namespace corvane {

// The category of a libssh2 session error code: socket failures and time-outs are network, refused
// sign-ins authentication, host-key failures trust, anything else (0 included) protocolFailure.
TransferErrorCategory sessionErrorCategory(int code);

// The category of an SFTP status code: missing files notFound, refusals permissionDenied, full disks
// quotaOrSpace, unsupported requests unsupportedOperation, anything else protocolFailure.
TransferErrorCategory sftpStatusCategory(unsigned long status);

// The session's last error. Reads the session only; call it on the thread that made the failed call.
TransferError sessionError(LIBSSH2_SESSION *session, std::string_view operation);

// The status the server gave for the request that just failed, or 0 when the failure lay below SFTP (the
// connection dropped, a time-out). libssh2 keeps the handle's last status until the next SFTP answer, so
// it is read only when the session's last failure is an SFTP answer; otherwise a cut connection would be
// reported with the status of an earlier request, such as the "no such file" of a target check.
unsigned long currentSftpStatus(LIBSSH2_SFTP *sftp, LIBSSH2_SESSION *session);

// The current SFTP status; when there is none, the session's last error for "<operation> <path>".
TransferError sftpError(LIBSSH2_SFTP *sftp, LIBSSH2_SESSION *session, std::string_view operation,
                        std::string_view path);

// sftpError for a status read when the request failed (currentSftpStatus then), for an answer looked at
// after later requests were answered.
TransferError sftpError(unsigned long status, LIBSSH2_SESSION *session, std::string_view operation,
                        std::string_view path);

namespace SFTPProbe {

// The version text of the linked libssh2.
std::string libraryVersion();

} // namespace SFTPProbe
} // namespace corvane
