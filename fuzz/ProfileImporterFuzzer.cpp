// The import entry point (the profile export file, and whatever it recognises as another client's file):
// any bytes either give a preview or fail with ProfileImportError, and a preview of the export file survives
// being written out and read again unchanged.

#include "TransferCore/Profiles/CompetitorImport.h"
#include "TransferCore/Profiles/ProfileExport.h"
#include "TransferCore/Profiles/ProfileImporter.h"
#include "fuzz/ImportFuzzChecks.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace corvane;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::unordered_set<Uuid> existing{*Uuid::parse("11111111-1111-4111-8111-111111111111")};
    try {
        const ProfileImportPreview preview = ProfileImporter::preview(bytes, existing);
        fuzz::requireNothingGranted(preview.newProfiles);
        fuzz::requireNothingGranted(preview.conflicting);
        if (CompetitorImport::detect(bytes))
            return 0;
        std::vector<ConnectionProfile> all = preview.newProfiles;
        all.insert(all.end(), preview.conflicting.begin(), preview.conflicting.end());
        const std::string written = ProfileExport::encoded(ProfileExport::makeEntries(all));
        const ProfileImportPreview again = ProfileImporter::preview(written, {});
        if (again.newProfiles != all)
            std::abort();
    } catch (const ProfileImportError &) {
    }
    return 0;
}
