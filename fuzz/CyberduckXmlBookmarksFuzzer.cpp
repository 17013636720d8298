// Cyberduck bookmarks in the XML property-list form: any bytes either read or fail with ProfileImportError.

#include "TransferCore/Profiles/CyberduckBookmarks.h"
#include "TransferCore/Profiles/ProfileImportError.h"
#include "fuzz/ImportFuzzChecks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.starts_with("bplist")) // the binary form has a target of its own
        return 0;
    try {
        corvane::fuzz::requireNothingGranted(corvane::CyberduckBookmarks::read(bytes).profiles);
    } catch (const corvane::ProfileImportError &) {
    }
    return 0;
}
