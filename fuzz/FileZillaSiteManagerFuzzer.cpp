// FileZilla site manager files: any bytes either read or fail with ProfileImportError.

#include "TransferCore/Profiles/FileZillaSiteManager.h"
#include "TransferCore/Profiles/ProfileImportError.h"
#include "fuzz/ImportFuzzChecks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const corvane::ImportedSites sites =
            corvane::FileZillaSiteManager::read(std::string_view(reinterpret_cast<const char *>(data), size));
        corvane::fuzz::requireNothingGranted(sites.profiles);
    } catch (const corvane::ProfileImportError &) {
    }
    return 0;
}
