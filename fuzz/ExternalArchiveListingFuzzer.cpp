// bsdtar's two listings as the system archiver reads them: the input is a name listing, a NUL byte, and the
// long listing of the same archive. Reading them may refuse the archive, but never crash, and what browsing
// shows must keep its promises: plain paths without "./", folders ending in "/", and every shown path asked
// for by a name the archiver listed. The second part is read as an mtree listing (the entries' dates) too,
// whose paths never keep a leading "./".

#include "LocalFS/ExternalArchive.h"

#include "TransferCore/Archives/ArchiveEntryNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace EA = corvane::ExternalArchive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view nameListing = input.substr(0, split);
    const std::string_view longListing =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::vector<std::string_view> names = EA::outputLines(nameListing);
    const std::vector<std::string_view> lines = EA::outputLines(longListing);
    for (const std::string_view line : lines)
        if (const auto size = EA::readableSize(line); size && *size < 0)
            std::abort();
    for (const auto &[path, date] : EA::mtreeDates(longListing))
        if (path.starts_with("./"))
            std::abort();
    try {
        EA::refuseSpecialEntries(lines);
    } catch (const EA::Failure &) {
    }
    try {
        EA::checkDeclaredSizes(lines, 1'073'741'824, 1000);
    } catch (const EA::Failure &) {
    }
    try {
        corvane::ArchiveEntryNames::check(std::vector<std::string>(names.begin(), names.end()), "/nowhere");
        const EA::Backing backing = EA::browsingListing("/a.tar", names, lines);
        for (const auto &entry : backing.listed) {
            if (entry.name.empty() || entry.name.starts_with("./") || (entry.size && *entry.size < 0))
                std::abort();
            const auto spelled =
                backing.spelling.find(std::string(corvane::ArchiveEntryNames::trimmed(entry.name)));
            if (spelled == backing.spelling.end() ||
                std::find(names.begin(), names.end(), spelled->second) == names.end())
                std::abort();
        }
        EA::escapedPattern(nameListing);
    } catch (const EA::Failure &) {
    } catch (const corvane::ArchiveEntryNames::Refusal &) {
    }
    return 0;
}
