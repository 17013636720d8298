#pragma once

#include "TransferCore/Execution/ResumePlanner.h"

#include <cstdint>
#include <stop_token>
#include <string>

namespace corvane {

class FileService;

// Compares the first `length` bytes of the source file with those of the item's partial file by the digests
// both services compute, the two running at the same time: verified when the texts are equal, mismatched when
// they differ or either digest fails (the partial's is stopped and awaited when the source's fails). Never
// throws. Blocks until both digests are done.
PrefixState checkPrefix(FileService &source, const std::string &sourcePath, FileService &destination,
                        const std::string &partialPath, std::int64_t length, std::stop_token stop);

} // namespace corvane
