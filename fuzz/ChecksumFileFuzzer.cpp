// Feeds arbitrary bytes to the checksum-file reader under each algorithm, and resolves every path it reads.
// Besides crashes, it stops on any broken promise: an entry with an empty digest or path, a line feed inside
// an entry, or a resolved path that leaves the folder or keeps a "." or ".." component.

#include "TransferCore/FileTools/FileDigest.h"
#include "TransferCore/PathText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const auto algorithm : corvane::allCases<corvane::DigestAlgorithm>()) {
        for (const auto &line : corvane::FileDigest::parse(text, algorithm)) {
            if (line.digest.empty() || line.relativePath.empty() ||
                line.digest.find('\n') != std::string::npos ||
                line.relativePath.find('\n') != std::string::npos)
                std::abort();
            const auto path = corvane::FileDigest::resolvedPath(line.relativePath, "/folder");
            if (!path)
                continue;
            if (!path->starts_with("/folder/"))
                std::abort();
            for (const auto component : corvane::PathText::components(*path))
                if (component == "." || component == "..")
                    std::abort();
        }
    }
    return 0;
}
