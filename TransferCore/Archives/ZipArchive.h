#pragma once

// The system's own ZIP reader: reads an archive's central directory, checks the entries before anything is
// written, and extracts them into a folder, verifying each file's size and CRC-32. It reads archives within
// these bounds: one disk, no ZIP64, no encryption, methods stored (0) and deflate (8), UTF-8 names.
//
// Archives are hostile input. Sizes, offsets and names all come from the file, so:
// - the central directory is read through a small buffer whatever offset the end record names, and every
//   count and length is bounded by the file's real size before anything is kept;
// - checkEntries refuses, before the first byte is written, overlapping entries (one compressed stream read
//   as many files), archives and entries that claim to expand far beyond what the archive can hold, and
//   names that would land outside the destination or collide on a case-insensitive volume;
// - extraction never trusts a declared size: output beyond the declared size stops the entry, and the size
//   and CRC-32 are verified before a file is moved into place;
// - folders are walked from the destination with openat/mkdirat and O_NOFOLLOW, so a symbolic link already
//   in the destination is never written through, and the name check is real containment;
// - each file is written as ".corvane-part-<UUID>" (O_EXCL) beside its target and moved over it with one
//   rename(2), so a failure leaves any earlier file whole.
//
// All operations are synchronous and blocking: call them off the GUI thread. They hold no shared state and
// may run on several threads at once.

#include "TransferCore/ByteReader.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ZipArchive {

// One central-directory record, in the directory's order.
struct Entry {
    std::string name;                   // UTF-8; a name ending in "/" is a folder
    std::int64_t compressedSize = 0;    // bytes of entry data in the archive
    std::int64_t uncompressedSize = 0;  // bytes after extraction, as declared
    std::uint32_t crc32 = 0;            // of the uncompressed data
    bool isCompressed = false;          // deflate (8) rather than stored (0)
    std::int64_t localHeaderOffset = 0; // from the start of the file
    // Seconds since 1970 UTC: the extended timestamp field when the entry has one, else its DOS date and
    // time read in local time; none when neither names a real date.
    std::optional<std::int64_t> modifiedAt;

    bool isDirectory() const { return name.ends_with('/'); }

    friend bool operator==(const Entry &, const Entry &) = default;
};

// The error of every ZIP operation. Its description is the sentence shown to the user, unchanged.
class Failure : public std::exception {
public:
    enum class Kind {
        unsupported,         // payload: what
        unsafeEntry,         // payload: name, reason
        collidingEntries,    // payload: the names
        suspiciousExpansion, // payload: name
        io,                  // payload: message
        notAnArchive,
        truncated,
    };

    // "this archive uses <what>, which Corvane does not read"
    static Failure unsupported(std::string what);
    // "the archive contains <name>, which <reason>"
    static Failure unsafeEntry(std::string name, std::string reason);
    // "the archive contains names that collide on this volume: <names joined with ", ">"
    static Failure collidingEntries(std::vector<std::string> names);
    // "<name> claims to expand to far more than the archive can hold"
    static Failure suspiciousExpansion(std::string name);
    // the message itself
    static Failure io(std::string message);
    // "this file is not a ZIP archive"
    static Failure notAnArchive();
    // "the archive ends in the middle of its own directory"
    static Failure truncated();

    Kind kind() const { return kind_; }
    const std::vector<std::string> &payload() const { return payload_; }
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const Failure &lhs, const Failure &rhs)
    {
        return lhs.kind_ == rhs.kind_ && lhs.payload_ == rhs.payload_;
    }

private:
    Failure(Kind kind, std::vector<std::string> payload, std::string description);

    Kind kind_;
    std::vector<std::string> payload_;
    std::string description_;
};

// The entries of the archive at `archivePath`. Throws Failure, or the file system's TransferError for a
// failed read.
std::vector<Entry> readEntries(const std::string &archivePath);

// The archive's size in bytes from its attributes; 0 when they cannot be read. Never throws.
std::int64_t archiveSize(const std::string &archivePath);

// Throws the first Failure found in `entries` for an extraction into `destination`: overlapping entries,
// more total expansion than max(400 × archiveSize, 1 GiB) (skipped without a size), an unsafe name, two names
// with the same folded key (a folder listed twice included), an entry over 100 MiB deflated at 201:1 or
// more. Touches no file.
void checkEntries(const std::vector<Entry> &entries, std::string_view destination,
                  std::optional<std::int64_t> archiveSize);

// Called with each entry's name before that entry is handled.
using Progress = std::function<void(const std::string &name)>;

// Reads and checks the archive, then writes every entry under `destination` (made with its parents when
// missing) in archive order, each file dated as its entry is. Returns the paths of the files written (folders
// are not listed). A stop before an entry throws TransferError::cancelled(); files already written stay, as
// they do after any failure. Throws Failure or the file system's TransferError.
std::vector<std::string> extract(const std::string &archivePath, const std::string &destination,
                                 std::stop_token stop, const Progress &progress = {});

// Reads and checks the archive as extract does, then writes only the file entry whose name, less one
// trailing "/", is `name` (the last such entry when several are listed) under `destination`. Throws
// Failure::io("<name> is not a file in the archive") when there is none, and otherwise as extract does.
void extractOne(const std::string &archivePath, std::string_view name, const std::string &destination,
                std::stop_token stop);

// One file to pack: the local regular file at `sourcePath`, stored as `entryName` ("/"-separated pieces).
struct PackedFile {
    std::string sourcePath;
    std::string entryName;
    friend bool operator==(const PackedFile &, const PackedFile &) = default;
};

// Packs `files`, in order, into a new archive at `archivePath` (a file there is replaced): each file deflated
// (zlib, level 6) and kept deflated only when that made it smaller, else stored; UTF-8 names, the file's
// modification time (the DOS date and time, and the extended timestamp field where the date fits it), no
// permissions, no folder entries, no ZIP64. Every name is checked, and the whole
// archive refused, before the archive file is created. A stored file is copied in a second pass that checks
// its length and CRC-32 against the first, so a file changing meanwhile fails with "<source> changed while
// it was packed" rather than being packed with a wrong CRC. `progress` gets each entry name before that entry
// is written; a stop before an entry throws TransferError::cancelled(). After a failure the archive is left
// as far as it was written, without a directory: removing it is the caller's part. Throws Failure or the
// file system's TransferError.
void write(const std::vector<PackedFile> &files, const std::string &archivePath, std::stop_token stop,
           const Progress &progress = {});

// The CRC-32 of the ZIP format and IEEE 802.3 (zlib's), continued from `previous`: feeding bytes in pieces,
// each call given the last result, gives the CRC of the whole. The system's one CRC-32.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

} // namespace corvane::ZipArchive
