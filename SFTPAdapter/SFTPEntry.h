#pragma once

// How SFTP attribute records become the shared entry record.

#include "TransferCore/RemoteEntry.h"

#include <string>
#include <string_view>

#include <libssh2_sftp.h>

namespace corvane {

// The entry called `name` with the attributes the server sent: the kind from the file-type bits (a missing
// permissions field gives `other`), the size when sent and below 2^63, the modification time when the times
// were sent, and the permission bits (with set-user-ID, set-group-ID and sticky; 0 when none were sent).
RemoteEntry makeSFTPEntry(std::string name, const LIBSSH2_SFTP_ATTRIBUTES &attributes);

// `date` as the times of SFTP version 3 carry it: whole seconds since 1970, rounded down, 0 before 1970.
unsigned long sftpSeconds(Date date);

// The entry name of a path: its last component once trailing "/" are dropped ("/" stays "/"; a path without
// "/" is its own name).
std::string lastPathComponent(std::string_view path);

} // namespace corvane
