// The `ls -l` reading of SCP-only servers: the input is a plain listing, optionally followed by a NUL byte
// and the masked listing it is checked against. Neither may crash, hang or grow without bound.

#include "TransferCore/Sessions/RemoteShell.h"
#include "TransferCore/Sessions/RemoteShellListingCheck.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view plain = input.substr(0, split);
    corvane::RemoteShell::parseListing(plain);
    if (split != std::string_view::npos)
        corvane::RemoteShell::checkListing(plain, input.substr(split + 1));
    corvane::RemoteShell::messageText(input, 300);
    return 0;
}
