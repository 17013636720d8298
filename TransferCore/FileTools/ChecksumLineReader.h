#pragma once

// A checksum file read as it arrives: bytes go in chunk after chunk, and each line is parsed as soon as its
// line feed is seen, so that a large or hostile file is never held whole. The lines come out exactly as
// FileDigest::parse would give them for the whole text, each line read as UTF-8 with ill-formed sequences as
// U+FFFD. A line longer than `longestLine` bytes can name no file and is dropped unread. One thread at a
// time.

#include "TransferCore/FileTools/FileDigest.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ChecksumLineReader {
public:
    static constexpr std::size_t longestLine = 65'536;

    explicit ChecksumLineReader(FileDigest::Algorithm algorithm) : algorithm_(algorithm) {}

    // Parses every line that `bytes` completes.
    void feed(std::string_view bytes);
    // Parses what follows the last line feed; call once, at the end of the file.
    void finish();

    const std::vector<FileDigest::Line> &lines() const { return lines_; }
    std::vector<FileDigest::Line> takeLines() { return std::move(lines_); }

private:
    void parsePending(bool endedByFeed);

    FileDigest::Algorithm algorithm_;
    std::string pending_;
    bool skippingLongLine_ = false;
    std::vector<FileDigest::Line> lines_;
};

} // namespace corvane
