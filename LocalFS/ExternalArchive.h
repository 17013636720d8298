#pragma once

// Archives other than ZIP (the tar family, plain or compressed, 7z and rar) read through the system archiver,
// bsdtar from libarchive-tools, run as a child process whose output is read and checked. Three operations
// serve the panes: browsing (a listing behind the archive file service), unpacking into a folder, and
// testing.
//
// The archive is hostile input, and bsdtar's output is only as trustworthy as the archive. So:
// - every name of the listing is checked (ArchiveEntryNames::check) before anything is written;
// - entries that are neither files nor folders are left out of a browse, and pipes, devices and hard links
//   stop an unpack before it starts; a symbolic link that gets written is refused by the walk afterwards;
// - the sizes the archive declares must fit what a file of its size can honestly hold (expansionLimit);
// - while bsdtar writes, the destination is measured once a second and the run stopped when it outgrows that
//   limit; afterwards every item written is walked again (names, kinds, links, sizes);
// - every run has a time limit and every output a size limit; standard error keeps at most about 64 KiB.
//
// bsdtar is started with posix_spawn and an argument vector (no shell), standard input from /dev/null,
// LC_ALL=C.UTF-8 (names that the locale cannot print come out as escapes with a backslash, which the name
// check refuses), and is held as a pidfd: it is only ever signalled through that handle. The calling thread
// reads both pipes with poll, and the same loop ticks once a second for the time limit and the growth
// check. A stop of the caller's token terminates bsdtar and ends the operation with
// TransferError::cancelled(). Whatever an unpack wrote stays; after a failed unpack or extraction the folders
// below the destination are made owner-accessible again, so the caller can move or remove them.
//
// Every operation blocks until its runs of bsdtar have ended: call them off the GUI thread. They share no
// state; several may run at once. Failures are ExternalArchive::Failure (the sentence to show), except the
// launch failure of bsdtar and a folder that cannot be listed during a walk (TransferError of the local
// disk), and a stop (TransferError::cancelled()).

#include "TransferCore/Archives/ArchiveBacking.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ExternalArchive {

// Where the archiver is installed; every operation takes another path for tests.
inline constexpr std::string_view defaultArchiver = "/usr/bin/bsdtar";

// The failure of an operation; its description is the sentence the user sees.
class Failure : public std::exception {
public:
    explicit Failure(std::string description) : description_(std::move(description)) {}
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const Failure &lhs, const Failure &rhs)
    {
        return lhs.description_ == rhs.description_;
    }

private:
    std::string description_;
};

// An archive's listing as the archive file service browses it. Holds no open resource: every extract runs
// bsdtar afresh for that one entry.
class Backing final : public ArchiveBacking {
public:
    std::string archivePath;
    // Files and folders in listing order: the path without any leading "./", a folder's with a trailing "/";
    // a file's declared size, none for folders.
    std::vector<ArchiveBackingEntry> listed;
    // Each listed path without its trailing "/" mapped to the name exactly as bsdtar listed it.
    std::map<std::string, std::string> spelling;
    std::string archiver{defaultArchiver};

    std::vector<ArchiveBackingEntry> entries() override { return listed; }

    // Runs bsdtar for the one entry `key` into `folder` (wildcards in its name escaped), then checks what was
    // written there. "<key> is not in this archive" for a key that was never listed.
    void extract(const std::string &key, const std::string &folder, std::stop_token stop) override;
};

// Lists the archive twice (names, then the long listing), checks the names and the declared sizes, and
// returns the files and folders to show. A third run reads the entries' exact dates (entryDates); an archive
// whose dates cannot be read that way is still shown, without them (the failure is logged).
Backing openForBrowsing(const std::string &archivePath, std::stop_token stop = {},
                        const std::string &archiver = std::string(defaultArchiver));

// Writes every entry of the archive into the existing folder `destination`, after checking names, kinds and
// declared sizes, and checks what was written afterwards.
void unpack(const std::string &archivePath, const std::string &destination, std::stop_token stop = {},
            const std::string &archiver = std::string(defaultArchiver));

// Reads every entry to its end without writing anything; the number of names the archive lists.
std::int64_t test(const std::string &archivePath, std::stop_token stop = {},
                  const std::string &archiver = std::string(defaultArchiver));

// One run of the archiver.
struct Run {
    enum class Output {
        read,      // standard output is collected and returned
        discarded, // standard output goes to /dev/null
    };
    std::vector<std::string> arguments; // after the program path
    Output output = Output::read;
    std::int64_t outputLimit = 0; // more bytes than this on standard output stop the run
    // Called once a second while the archiver runs; a text stops the run with that text as its failure.
    std::function<std::optional<std::string>()> check;
    double timeLimitSeconds = 0; // the first tick past this stops the run
};

// Runs `archiver` with the run's arguments and returns its standard output, decoded as UTF-8 with
// ill-formed sequences replaced (empty when discarded). A stop reason (time, output, check) ends it with
// that failure; a non-zero exit with the trimmed error output, or "bsdtar exited with <status>".
std::string run(const std::string &archiver, const Run &run, std::stop_token stop = {});

// The most that the files of an archive may add up to: the larger of 400 times the archive file's size and
// 1 GiB (the size counts as 0 when it cannot be read).
std::int64_t expansionLimit(const std::string &archivePath);

// --- The listings, as text. Pure; the fuzzer drives these.

// The non-empty lines of an output, cut at line feeds only.
std::vector<std::string_view> outputLines(std::string_view output);

// The size field of a long-listing line (the fifth of the runs of characters between spaces), when the line
// has at least six fields and that one is a non-negative decimal integer.
std::optional<std::int64_t> readableSize(std::string_view line);

// Throws when a file line has no readable size, when the sizes overflow 64 bits, or when their total is above
// `limit`; `archiveSize` is named in that last message.
void checkDeclaredSizes(const std::vector<std::string_view> &lines, std::int64_t limit,
                        std::int64_t archiveSize);

// Throws for the first line of a named pipe, hard link, character or block device.
void refuseSpecialEntries(const std::vector<std::string_view> &lines);

// The backing of `archivePath` from its name listing and its long listing (which must have as many lines);
// entries that are neither files nor folders, and the archive's own top folder ("./"), are left out.
Backing browsingListing(const std::string &archivePath, const std::vector<std::string_view> &names,
                        const std::vector<std::string_view> &lines);

// The modification time of each entry of an mtree listing (what `bsdtar --format=mtree -cf - @archive`
// prints), by its path without leading "./" and trailing "/"; names are decoded from the listing's "\ooo"
// escapes. bsdtar writes a time as "time=<seconds>.<nanoseconds>", the nanoseconds as a plain number
// ("1.1000" is one second and 1000 ns). Lines without a readable time are passed over.
std::map<std::string, Date> mtreeDates(std::string_view listing);

// Sets the date of each entry of `backing.listed` that `dates` knows.
void addDates(Backing &backing, const std::map<std::string, Date> &dates);

// `name` with a backslash before every "\", "*", "?", "[" and "]", so that bsdtar matches it literally.
std::string escapedPattern(std::string_view name);

// --- What was written.

// The sizes of the regular files below `folder`, links not followed; what cannot be examined counts nothing.
std::int64_t measureFiles(const std::string &folder);

// The growth check of an extraction: a failure text once the files below `folder` add up to more than
// `limit`.
std::optional<std::string> growthReason(const std::string &folder, std::int64_t limit);

// Walks everything below `folder`: opens up folders without all owner permission bits, refuses unsafe names,
// hard links, symbolic links and anything not a file or folder, and then a total above `limit`.
void checkUnpacked(const std::string &folder, std::int64_t limit);

// Gives `folder` and every folder below it all owner permission bits.
void openUpFolders(const std::string &folder);

} // namespace corvane::ExternalArchive
