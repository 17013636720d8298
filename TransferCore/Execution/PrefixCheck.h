#pragma once

// Whether the partial file of an item that runs again still holds what the source holds below its verified
// offset, so that the copy may continue there.
//
// Two ways to check, chosen by what both services can do. Where both hash their own files (serverChecksum:
// the local disk, a server that may run commands), the digests of the whole prefix are compared. Elsewhere
// (an SFTP server whose profile does not allow commands, an FTP source) nothing may run on the server, so the
// last part of the prefix, up to tailCheckBytes just below the offset, is read back from both sides and
// compared byte for byte: that is where a copy cut off or a file changed since is most likely to differ,
// and a restart would throw away everything already waited for. Which way was taken is written to the
// system log.

#include "TransferCore/Execution/ResumePlanner.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace corvane {

class FileService;

// How much of the prefix the byte comparison reads back, at most, from each side.
inline constexpr std::int64_t tailCheckBytes = 1'048'576;

// Compares the first `length` bytes of the source file with those of the item's partial file: verified when
// they agree, mismatched when they differ.
//
// By digests, the two running at the same time: only unequal digests are a mismatch, since a mismatch starts
// the file again from nothing. A stop is thrown as TransferError::cancelled and a digest's failure is passed
// on naming its side, so the run ends without touching the partial file and a later run checks it again
// (when the source's digest fails the partial's is stopped and awaited first).
//
// By the tail's bytes: a partial file that holds fewer bytes or cannot be read (but for a lost connection) is
// a mismatch; a stop, a lost connection and any failure to read the source are thrown naming their side.
//
// Blocks until the check is done.
PrefixState checkPrefix(FileService &source, const std::string &sourcePath, FileService &destination,
                        const std::string &partialPath, std::int64_t length, std::stop_token stop);

} // namespace corvane
