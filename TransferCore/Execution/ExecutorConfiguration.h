#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// Sizes and the partial-file word of the transfer executor. The defaults are the application's values.
struct ExecutorConfiguration {
    // The largest read the chunk pump asks of a source reader in one step; also the most it holds at once.
    std::int64_t chunkSize = 1'048'576;
    // How much the pump writes between two checkpoints (a sync, a stored verified offset where the writer
    // can sync, and a progress event).
    std::int64_t checkpointInterval = 8'388'608;
    // The word in every partial file's name: "<target>.<partialSuffix>-<item id>".
    std::string partialSuffix = "corvane-part";

    friend bool operator==(const ExecutorConfiguration &, const ExecutorConfiguration &) = default;
};

} // namespace corvane
