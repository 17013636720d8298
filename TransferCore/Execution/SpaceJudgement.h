#pragma once

// A full disk at a server, told apart from the server's other failures. OpenSSH's SFTP server answers a
// write to a full disk with a generic failure (SSH_FX_FAILURE), and a refused write ends the connection it
// came on (SFTPBridge.h), so the failure alone reads as an answer that could not be used, which is retried.
// A copy's failure at a server is therefore judged by asking the server how much room is left
// (FileService::freeSpace; SFTP's statvfs@openssh.com) on a connection that still works: less room than the
// file needs (and never less than spaceFloor) means the disk is full. A server's own "no space" answer
// counts as it is. Either way the error becomes quotaOrSpace with the cause FailureCause::serverDiskFull,
// which is not retried and whose words tell the person to make room there.

#include "TransferCore/TransferError.h"
#include "TransferCore/TransferItem.h"

#include <cstdint>
#include <memory>
#include <stop_token>

namespace corvane {

class FileService;
class FileServiceProvider;

namespace SpaceJudgement {

// Below this much free room a refused write is taken for a full disk whatever the file's size.
constexpr std::int64_t spaceFloor = 1024 * 1024;

// The error to report for `error`, met at the server side of a copy of `item`: a server's "no space"
// answer, or a generic failure where the server has less room left than `item` needs, as quotaOrSpace with
// the cause serverDiskFull; any other error as it is. `destination` is the service the copy used (none when
// it never got one): asked when its connection still works, else the provider is asked for another. A
// server that cannot be asked leaves the error as it is. Blocks on the server; never throws.
TransferError judged(const TransferError &error, const TransferItem &item,
                     const std::shared_ptr<FileService> &destination,
                     FileServiceProvider &destinationProvider, std::stop_token stop) noexcept;

} // namespace SpaceJudgement
} // namespace corvane
