#pragma once

// Digests of files read through any FileService, and the checksum-file format.
//
// A checksum file is UTF-8 text, one entry a line, every line ended by a line feed, nothing else written.
// SHA-256 and MD5 entries are "<digest>  <path>" with the digest in lower case, as sha256sum and md5sum
// write them; CRC-32 entries are SFV lines, "<path> <EIGHT HEX DIGITS>". Reading accepts more: comments
// (";" or "#"), whitespace around the entry, the "*" binary marker of sha256sum -b, any digest case, and CR
// LF line ends. The file names no algorithm: readers take it from the extension or from the user.
//
// Listed paths come from outside: resolvedPath refuses any that could leave the checksum file's folder.

#include "TransferCore/FileService.h"
#include "TransferCore/FileTools/DigestAlgorithm.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct FileDigest {
    using Algorithm = DigestAlgorithm;

    // One entry of a checksum file.
    struct Line {
        std::string digest;
        std::string relativePath; // as listed, relative to the checksum file's folder
        friend bool operator==(const Line &, const Line &) = default;
    };

    // What checking one listed file found.
    struct Outcome {
        enum class Kind {
            differed,   // read; its digest is `found`, the listed one `expected` (both in the compared case)
            unreadable, // the listed path was refused or the file could not be read: `reason`
            matched,
            missing,   // the file could not be looked up
            unchecked, // the verification was stopped before this file was read to the end
        };
        Kind kind = Kind::unchecked;
        std::string expected;
        std::string found;
        std::string reason;

        static Outcome differed(std::string expected, std::string found);
        static Outcome unreadable(std::string reason);
        static Outcome matched() { return {Kind::matched, {}, {}, {}}; }
        static Outcome missing() { return {Kind::missing, {}, {}, {}}; }
        static Outcome unchecked() { return {Kind::unchecked, {}, {}, {}}; }
        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    struct Verification {
        std::string relativePath;
        Outcome outcome;
        friend bool operator==(const Verification &, const Verification &) = default;
    };

    using Progress = std::function<void(std::int64_t bytesRead)>;
    using FileStarted = std::function<void(const std::string &relativePath)>;

    // The most bytes asked of a reader at a time.
    std::size_t chunkSize = 262'144;

    // Blocks. The digest text of the file at `path` on `service`. Throws the service's TransferError, or
    // TransferError::cancelled() when `stop` is requested before the first read or after a chunk. The reader
    // is closed in the background on every way out.
    std::string digest(const std::string &path, Algorithm algorithm, FileService &service,
                       std::stop_token stop) const;

    // As digest, calling `progress` with the bytes read so far after every chunk.
    std::string digestWithProgress(const std::string &path, Algorithm algorithm, FileService &service,
                                   const Progress &progress, std::stop_token stop) const;

    // Blocks; never throws. One verification per line, in order, each file of `folder` read once, one after
    // the other. `fileStarted` is called with each path before it is checked. Once stopped, the line being
    // read and every later line are unchecked.
    std::vector<Verification> verify(const std::vector<Line> &lines, const std::string &folder,
                                     Algorithm algorithm, FileService &service,
                                     const FileStarted &fileStarted, std::stop_token stop) const;

    // The checksum file's text: each entry followed by a line feed (a lone line feed for no lines).
    static std::string fileText(const std::vector<Line> &lines, Algorithm algorithm);

    // The lines of `text` that read as entries, in order; the rest is dropped silently. Lines end at a line
    // feed, one carriage return before it belonging to the line end.
    static std::vector<Line> parse(std::string_view text, Algorithm algorithm);

    // One line as an entry, or none (a comment, blank, or not of the algorithm's form).
    static std::optional<Line> parseLine(std::string_view line, Algorithm algorithm);

    // The full path of the listed `relativePath` inside `folder`, or none when it is absolute ("/", "~"),
    // names no file, or has a component PathSafety refuses ("." and ".." included).
    static std::optional<std::string> resolvedPath(std::string_view relativePath, std::string_view folder);
};

} // namespace corvane
