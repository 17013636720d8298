#pragma once

#include "TransferCore/Execution/ResumePlanner.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace corvane {

class FileService;

// Compares the first `length` bytes of the source file with those of the item's partial file by the digests
// both services compute, the two running at the same time: verified when the texts are equal, mismatched when
// they differ. Only unequal digests are a mismatch, since a mismatch starts the file again from nothing: a
// stop is thrown as TransferError::cancelled and a digest's failure is passed on naming its side, so the run
// ends without touching the partial file and a later run checks it again (when the source's digest fails the
// partial's is stopped and awaited first). Blocks until both digests are done.
PrefixState checkPrefix(FileService &source, const std::string &sourcePath, FileService &destination,
                        const std::string &partialPath, std::int64_t length, std::stop_token stop);

} // namespace corvane
