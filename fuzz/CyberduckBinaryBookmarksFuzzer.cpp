// Cyberduck bookmarks in the binary property-list form: offsets, counts and references come from the input,
// so any bytes must either read or fail with ProfileImportError, within bounded memory.

#include "TransferCore/Profiles/CyberduckBookmarks.h"
#include "TransferCore/Profiles/ProfileImportError.h"
#include "fuzz/ImportFuzzChecks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (!bytes.starts_with("bplist"))
        return 0;
    try {
        corvane::fuzz::requireNothingGranted(corvane::CyberduckBookmarks::read(bytes).profiles);
    } catch (const corvane::ProfileImportError &) {
    }
    return 0;
}
