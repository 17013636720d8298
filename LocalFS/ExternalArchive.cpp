#include "LocalFS/ExternalArchive.h"
#include "LocalFS/ExternalArchiveMessages.h"

#include "TransferCore/Archives/ArchiveEntryNames.h"
#include "TransferCore/IgnoredFailure.h"

#include <algorithm>

#include <sys/stat.h>

namespace corvane::ExternalArchive {
namespace {

// The folder that stands for wherever the entries might land, when nothing is written.
constexpr std::string_view nowhere = "/nowhere";

constexpr std::int64_t listingLimit = 134'217'728;
constexpr std::int64_t extractionOutputLimit = 1'048'576;
constexpr double listingTime = 300;
constexpr double extractionTime = 14'400;

std::int64_t archiveSize(const std::string &archivePath)
{
    struct stat status {};
    return ::stat(archivePath.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

std::string nameListing(const std::string &archiver, const std::string &archivePath, std::stop_token stop)
{
    return run(archiver, {{"-tf", archivePath}, Run::Output::read, listingLimit, {}, listingTime},
               std::move(stop));
}

std::string longListing(const std::string &archiver, const std::string &archivePath, std::stop_token stop)
{
    return run(archiver,
               {{"--numeric-owner", "-tvf", archivePath}, Run::Output::read, listingLimit, {}, listingTime},
               std::move(stop));
}

// The entries' exact dates. bsdtar reads the archive as the source of an mtree "archive" written to standard
// output: nothing is unpacked, and only each entry's type and time are printed. Dates are a courtesy of the
// listing: an archive whose dates cannot be read so (an entry it cannot decode, say) is shown without them.
std::map<std::string, Date> entryDates(const std::string &archiver, const std::string &archivePath,
                                       std::stop_token stop)
{
    try {
        return mtreeDates(run(archiver,
                              {{"--format=mtree", "--options=!all,type,time", "-cf", "-", "@" + archivePath},
                               Run::Output::read,
                               listingLimit,
                               {},
                               listingTime},
                              stop));
    } catch (const Failure &failure) { // a stop is TransferError::cancelled() and passes on
        logIgnoredFailure("ExternalArchive", "the dates of " + archivePath + " could not be read",
                          failure.description());
        return {};
    }
}

// The names of the archive, checked against `destination`; fails for an archive without any.
std::vector<std::string_view> checkedNames(const std::string &listing, std::string_view destination)
{
    std::vector<std::string_view> names = outputLines(listing);
    if (names.empty())
        throw Failure(messages::emptyArchive());
    try {
        ArchiveEntryNames::check(std::vector<std::string>(names.begin(), names.end()), destination);
    } catch (const ArchiveEntryNames::Refusal &refusal) {
        throw Failure(refusal.description());
    }
    return names;
}

// Runs an extraction into `folder` and checks what it wrote; after any failure the folders below `folder`
// are opened up and the failure passed on.
void extractInto(const std::string &archiver, const std::string &archivePath, const std::string &folder,
                 std::vector<std::string> arguments, std::stop_token stop)
{
    const std::int64_t limit = expansionLimit(archivePath);
    try {
        run(archiver,
            {std::move(arguments), Run::Output::read, extractionOutputLimit,
             [&folder, limit] { return growthReason(folder, limit); }, extractionTime},
            std::move(stop));
        checkUnpacked(folder, limit);
    } catch (...) {
        try {
            openUpFolders(folder);
        } catch (const std::exception &) {
            // The first failure is the one to report; what could not be opened up stays as it is.
        }
        throw;
    }
}

} // namespace

std::int64_t expansionLimit(const std::string &archivePath)
{
    constexpr std::int64_t floor = 1'073'741'824;
    const std::int64_t size = archiveSize(archivePath);
    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(size, std::int64_t{400}, &scaled))
        scaled = std::numeric_limits<std::int64_t>::max();
    return std::max(scaled, floor);
}

Backing openForBrowsing(const std::string &archivePath, std::stop_token stop, const std::string &archiver)
{
    const std::string names = nameListing(archiver, archivePath, stop);
    const std::vector<std::string_view> checked = checkedNames(names, nowhere);
    const std::string listing = longListing(archiver, archivePath, stop);
    const std::vector<std::string_view> lines = outputLines(listing);
    checkDeclaredSizes(lines, expansionLimit(archivePath), archiveSize(archivePath));
    Backing backing = browsingListing(archivePath, checked, lines);
    backing.archiver = archiver;
    addDates(backing, entryDates(archiver, archivePath, std::move(stop)));
    return backing;
}

void unpack(const std::string &archivePath, const std::string &destination, std::stop_token stop,
            const std::string &archiver)
{
    const std::string names = nameListing(archiver, archivePath, stop);
    checkedNames(names, destination);
    const std::string listing = longListing(archiver, archivePath, stop);
    const std::vector<std::string_view> lines = outputLines(listing);
    refuseSpecialEntries(lines);
    checkDeclaredSizes(lines, expansionLimit(archivePath), archiveSize(archivePath));
    // Without --no-same-permissions, bsdtar run by root keeps set-user-ID and set-group-ID bits.
    extractInto(archiver, archivePath, destination,
                {"-xf", archivePath, "-C", destination, "--no-same-owner", "--no-same-permissions"},
                std::move(stop));
}

std::int64_t test(const std::string &archivePath, std::stop_token stop, const std::string &archiver)
{
    const std::string names = nameListing(archiver, archivePath, stop);
    const auto count = static_cast<std::int64_t>(checkedNames(names, nowhere).size());
    run(archiver, {{"-xOf", archivePath}, Run::Output::discarded, 0, {}, extractionTime}, std::move(stop));
    return count;
}

void Backing::extract(const std::string &key, const std::string &folder, std::stop_token stop)
{
    const auto found = spelling.find(key);
    if (found == spelling.end())
        throw Failure(messages::notInArchive(key));
    extractInto(archiver, archivePath, folder,
                {"-xf", archivePath, "-C", folder, "--no-same-owner", "--no-same-permissions", "--",
                 escapedPattern(found->second)},
                std::move(stop));
}

} // namespace corvane::ExternalArchive
