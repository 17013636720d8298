/*
 * Streams a file through LocalByteReader into a digest while budget counts down the bytes still
 * wanted; having no limit is simply the largest possible budget.
 */
#include "LocalFS/LocalChecksum.h"

#include "LocalFS/LocalByteReader.h"
#include "TransferCore/FileTools/DigestAlgorithm.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace corvane::LocalChecksum {

std::string sha256(const std::string &path, std::optional<std::int64_t> limit, std::stop_token stop)
{
    constexpr std::int64_t chunkSize = 262144;
    // Built outside the try, so that a failure to open keeps its own category and text.
    LocalByteReader reader(path, 0);
    try {
        DigestState state(DigestAlgorithm::sha256);
        std::int64_t budget = limit.value_or(std::numeric_limits<std::int64_t>::max());
        while (budget >= 1) {
            // With a limit of 300000 and full reads, the requests are 262144 and then 37856 bytes.
            // A short chunk lowers the budget only by what it brought.
            const Bytes chunk = reader.read(static_cast<std::size_t>(std::min(chunkSize, budget)), stop);
            if (chunk.empty())
                break;
            state.update(chunk);
            budget -= static_cast<std::int64_t>(chunk.size());
        }
        reader.close();
        return state.finish();
    } catch (const std::runtime_error &) {
        throw TransferError(TransferErrorCategory::localFilesystem, std::nullopt, "could not hash " + path);
    }
}

} // namespace corvane::LocalChecksum
