// OpenSSH client configurations: parsing and profile building never fail, whatever the text.

#include "TransferCore/Profiles/SSHConfig.h"
#include "TransferCore/UnicodeText.h"
#include "fuzz/ImportFuzzChecks.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text =
        corvane::decodeLossy(std::string_view(reinterpret_cast<const char *>(data), size));
    corvane::SSHConfig::Parsed parsed = corvane::SSHConfig::parse(text);
    const corvane::ImportedSites sites =
        corvane::SSHConfig::profiles(parsed.hosts, std::move(parsed.skipped), "/home/fuzz");
    corvane::fuzz::requireNothingGranted(sites.profiles);
    for (const corvane::ConnectionProfile &profile : sites.profiles) {
        // A jump reference always names a profile of the same result.
        if (profile.jumpProfileID &&
            std::none_of(sites.profiles.begin(), sites.profiles.end(),
                         [&](const auto &other) { return other.id() == *profile.jumpProfileID; }))
            std::abort();
    }
    return 0;
}
