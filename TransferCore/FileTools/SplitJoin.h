#pragma once

// Cutting one file into numbered parts and putting the parts back together, through any FileService on
// either side (the local disk or a server).
//
// On disk, for a source named <name> and a part size S:
// - parts "<name>.001", "<name>.002", ... (at least three digits, then as many as the number needs: .999 is
//   followed by .1000), each exactly S bytes but the last, which holds 1 to S bytes; no header, no trailer;
// - a record "<name>.crc" beside them: one SFV line, "<name> <CRC-32 of the whole source, %08X>\n", the same
//   line a CRC32 checksum file holds, read back with FileDigest::parse.
// No part and no joined file is ever written under its final name: each is written as
// "<final>.corvane-part-<8 lower-case hex digits>" in the same folder (the final name cut at its end where
// the whole would not fit the folder's name limit) and renamed when complete, so the writing service's rename
// decides whether an existing file may be replaced (the local disk's never does). Only the small record is
// written directly, over any record already there.
//
// Cancellation is looked at before each part (a split before the part's writer opens, a join before the
// part's reader opens), never within one; the check of a joined file stops where FileDigest::digest stops.
// What a failure leaves behind: a split keeps the parts finished before it; a part that failed while being
// written is deleted, one whose rename failed stays under its working name. A join deletes its working file
// when a part, a write or the CRC check fails; when the CRC cannot be computed or the rename fails the
// working file stays. A join never touches the parts or the record; a split never touches the source.

#include "TransferCore/FileService.h"
#include "TransferCore/FileTools/FileDigest.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct SplitJoin {
    // One written part.
    struct Part {
        std::string path; // full path, as written
        std::int64_t bytes = 0;
        friend bool operator==(const Part &, const Part &) = default;
    };

    // The failures of split and join themselves; the services' TransferErrors (the cancellation included)
    // pass through unchanged. description() is the text shown to the user.
    class Failure : public std::exception {
    public:
        enum class Kind {
            missingPart,      // number: the first missing part
            checksumMismatch, // expected (the record's text), found (the joined file's)
            io,               // message
            noParts,
        };

        // "part <%03d> is missing, so the file cannot be put back together"
        static Failure missingPart(std::int64_t number);
        // "the joined file does not match what was recorded when it was split (<expected> against <found>)"
        static Failure checksumMismatch(std::string expected, std::string found);
        static Failure io(std::string message);
        // "there are no parts here to join"
        static Failure noParts();

        Kind kind() const { return kind_; }
        std::int64_t number() const { return number_; }
        const std::string &expected() const { return expected_; }
        const std::string &found() const { return found_; }
        const std::string &description() const { return description_; }
        const char *what() const noexcept override { return description_.c_str(); }

        friend bool operator==(const Failure &lhs, const Failure &rhs)
        {
            return lhs.kind_ == rhs.kind_ && lhs.number_ == rhs.number_ && lhs.expected_ == rhs.expected_ &&
                   lhs.found_ == rhs.found_ && lhs.description_ == rhs.description_;
        }

    private:
        Failure(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

        Kind kind_;
        std::int64_t number_ = 0;
        std::string expected_;
        std::string found_;
        std::string description_;
    };

    // Called after every write with the bytes written so far, on the thread that runs the operation.
    using Progress = std::function<void(std::int64_t bytesWritten)>;

    // The most bytes asked of a reader at a time; also the most bytes held in memory.
    std::int64_t chunkSize = 1'048'576;
    // Checks a joined file against the record; its own chunk size governs that pass.
    FileDigest digest{.chunkSize = 262'144};

    // Blocks. Cuts the file at `sourcePath` (read through `source`) into parts of `partSize` bytes in
    // `folder`, then writes the record there. `destination` writes the parts and the record; null: `source`
    // does. Returns the parts in number order. Throws Failure, a service's TransferError, or
    // TransferError::cancelled() when `stop` is requested before a part.
    std::vector<Part> split(const std::string &sourcePath, const std::string &folder, std::int64_t partSize,
                            FileService &source, FileService *destination, const Progress &progress,
                            std::stop_token stop) const;

    // Blocks. Joins the set of parts that `partPath` belongs to (its folder and its name without the last
    // extension are used, so any part of a set will do) into `outputPath`, checked against the set's record
    // when there is one. `source` reads the parts and the record; `destination` writes, checks and renames
    // the output (null: `source` does). Returns the bytes written. Throws as split does.
    std::int64_t join(const std::string &partPath, const std::string &outputPath, FileService &source,
                      FileService *destination, const Progress &progress, std::stop_token stop) const;

    // "<sourceName>.<number, %03d>".
    static std::string partName(std::string_view sourceName, std::int64_t number);

    // The CRC text of the record at `path` (its first usable SFV line, at most the first 64 KiB read), or
    // none when it cannot be opened or holds no usable line. Never throws.
    static std::optional<std::string> readRecord(const std::string &path, FileService &service);
};

} // namespace corvane
