/*
 * Cuts the incoming chunks at line feeds, gathers the unfinished line in pending_ across calls,
 * and gives each finished one to FileDigest::parseLine() after decoding.
 */
#include "TransferCore/FileTools/ChecksumLineReader.h"

#include "TransferCore/UnicodeText.h"

namespace corvane {

void ChecksumLineReader::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto feed = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, feed);
        if (!skippingLongLine_) {
            // Tested before appending, so pending_ never outgrows the limit: a line of 65,536
            // bytes is kept, one of 65,537 is dropped.
            if (pending_.size() + piece.size() > longestLine) {
                skippingLongLine_ = true;
                pending_.clear();
            } else {
                pending_.append(piece);
            }
        }
        if (feed == std::string_view::npos)
            return;
        if (!skippingLongLine_)
            parsePending(true);
        // The line feed ends the overlong line too, so the next line is read normally.
        skippingLongLine_ = false;
        pending_.clear();
        bytes.remove_prefix(feed + 1);
    }
}

void ChecksumLineReader::finish()
{
    if (!skippingLongLine_)
        parsePending(false);
    skippingLongLine_ = false;
    pending_.clear();
}

void ChecksumLineReader::parsePending(bool endedByFeed)
{
    std::string_view line = pending_;
    if (endedByFeed && line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.empty())
        return;
    if (auto parsed = FileDigest::parseLine(decodeLossy(line), algorithm_))
        lines_.push_back(std::move(*parsed));
}

} // namespace corvane
