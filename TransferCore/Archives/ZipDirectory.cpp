// Reading the central directory. The end record is found in the file's last 65,558 bytes (its 22 bytes and
// the longest comment, plus one); the directory it points at is then read record by record through a small
// buffer, so neither a crafted offset nor a crafted count makes the reader hold more than the records it
// really finds.

#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/Archives/ZipDates.h"
#include "TransferCore/Archives/ZipFileAccess.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/UnicodeText.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace corvane::ZipArchive {
namespace {

constexpr std::uint32_t endRecordSignature = 0x06054B50;
constexpr std::uint32_t directoryRecordSignature = 0x02014B50;
constexpr std::size_t endRecordSize = 22;
constexpr std::int64_t tailSize = endRecordSize + 65'535 + 1;
constexpr std::size_t directoryRecordSize = 46;

// Reads a file forwards from a position through one buffer.
class BufferedReader {
public:
    // Keeps a reference to `path`, so the caller's string must outlive the reader.
    BufferedReader(int descriptor, std::int64_t position, const std::string &path)
        : descriptor_(descriptor), position_(position), path_(path)
    {}

    // Fills `out` whole and returns true, or returns false when the file ends first.
    bool read(std::span<std::uint8_t> out)
    {
        // An empty `out` succeeds without touching the file, which is what an entry with no extra
        // field needs.
        while (!out.empty()) {
            if (next_ == filled_ && !refill())
                return false;
            const std::size_t count = std::min(out.size(), filled_ - next_);
            std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), count, out.begin());
            next_ += count;
            out = out.subspan(count);
        }
        return true;
    }

    // Moves forward without reading. A skip past the end of the file is not noticed here; the next
    // read returns false.
    void skip(std::int64_t count)
    {
        const auto buffered = static_cast<std::int64_t>(filled_ - next_);
        if (count <= buffered) {
            next_ += static_cast<std::size_t>(count);
            return;
        }
        // With 100 bytes buffered, a skip of 300 moves the file position on by 200, since it
        // already stands behind the buffer.
        position_ += count - buffered;
        next_ = filled_ = 0;
    }

private:
    // Called only when the buffer is used up, as it overwrites it. readAt stops short only at the
    // end of the file, so zero bytes means nothing is left.
    bool refill()
    {
        filled_ = ZipFiles::readAt(descriptor_, position_, buffer_, path_);
        next_ = 0;
        position_ += static_cast<std::int64_t>(filled_);
        return filled_ > 0;
    }

    int descriptor_;
    std::int64_t position_; // of the byte after the buffer's end
    const std::string &path_;
    std::array<std::uint8_t, 65'536> buffer_{};
    // The unread bytes are those from next_ up to filled_; when the two are equal the buffer is
    // empty.
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
};

std::int64_t fileSize(int descriptor, const std::string &path)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, path);
    return status.st_size;
}

// Searches backwards because the end record sits at the end of the file, with only its comment
// behind it.
std::optional<std::size_t> lastSignatureOffset(std::uint32_t signature, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    // The condition tests before it decrements: for 22 bytes the offset starts at 19 and the first
    // one examined is 18, the last that leaves room for four bytes.
    for (std::size_t offset = bytes.size() - 4 + 1; offset-- > 0;)
        if (ZipFiles::readUInt32(bytes, offset) == signature)
            return offset;
    return std::nullopt;
}

} // namespace

// Gives either the whole directory in its stored order or an exception, never a partial list.
// Names are checked here only for valid UTF-8; extract and extractOne pass the result to
// checkEntries before they write anything.
std::vector<Entry> readEntries(const std::string &archivePath)
{
    const FileDescriptor archive = ZipFiles::openForReading(archivePath);
    const std::int64_t size = fileSize(archive.get(), archivePath);
    // A file of the end record alone holds nothing to read and is no archive of ours.
    if (size < static_cast<std::int64_t>(endRecordSize) + 1)
        throw Failure::notAnArchive();

    std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min(size, tailSize)));
    // Cut to the bytes really read, so that a file that shrank after its size was taken does not
    // leave zeros to be searched.
    tail.resize(
        ZipFiles::readAt(archive.get(), size - static_cast<std::int64_t>(tail.size()), tail, archivePath));
    const auto end = lastSignatureOffset(endRecordSignature, tail);
    if (!end)
        throw Failure::notAnArchive();
    const std::span<const std::uint8_t> record = std::span<const std::uint8_t>(tail).subspan(*end);
    if (ZipFiles::readUInt16(record, 4) != 0 || ZipFiles::readUInt16(record, 6) != 0)
        throw Failure::unsupported("more than one disk");
    const std::uint16_t count = ZipFiles::readUInt16(record, 10);
    const std::uint32_t directoryOffset = ZipFiles::readUInt32(record, 16);
    // These values mark fields whose real value is in a ZIP64 record. Refusing 0xFFFF also caps
    // the count at 65,534, which the overflow bound in checkTotalExpansion relies on.
    if (count == 0xFFFF || directoryOffset == 0xFFFFFFFF)
        throw Failure::unsupported("the ZIP64 format");
    if (directoryOffset >= size)
        throw Failure::truncated();

    std::vector<Entry> entries;
    BufferedReader reader(archive.get(), directoryOffset, archivePath);
    std::array<std::uint8_t, directoryRecordSize> fields{};
    std::string name;
    std::vector<std::uint8_t> extraFields;
    for (std::uint16_t index = 0; index < count; ++index) {
        // Each record must start exactly where the previous one ended, so a wrong signature is
        // treated like a missing record.
        if (!reader.read(fields) || ZipFiles::readUInt32(fields, 0) != directoryRecordSignature)
            throw Failure::truncated();
        if ((ZipFiles::readUInt16(fields, 8) & 1) != 0)
            throw Failure::unsupported("encryption");
        const std::uint16_t method = ZipFiles::readUInt16(fields, 10);
        // Clearing bit 3 leaves zero only for 0 (stored) and 8 (deflate); method 12, for instance,
        // leaves 4 and is refused.
        if ((method & ~8U) != 0)
            throw Failure::unsupported("a compression method other than deflate");
        name.resize(ZipFiles::readUInt16(fields, 28));
        if (!reader.read(std::span(reinterpret_cast<std::uint8_t *>(name.data()), name.size())))
            throw Failure::truncated();
        // The message says "an entry" because the name itself is not fit to be shown.
        if (!isValidUtf8(name))
            throw Failure::unsafeEntry("an entry", "has a name that is not valid text");
        extraFields.resize(ZipFiles::readUInt16(fields, 30));
        if (!reader.read(extraFields))
            throw Failure::truncated();
        const ZipDates::DosDateTime dosDate{ZipFiles::readUInt16(fields, 12),
                                            ZipFiles::readUInt16(fields, 14)};
        // May end up as none when the DOS fields are refused too; extractFile then sets no date on
        // the file.
        const std::optional<std::int64_t> extendedTime = ZipDates::extendedTimestamp(extraFields);
        entries.push_back(Entry{
            .name = name,
            .compressedSize = ZipFiles::readUInt32(fields, 20),
            .uncompressedSize = ZipFiles::readUInt32(fields, 24),
            .crc32 = ZipFiles::readUInt32(fields, 16),
            .isCompressed = method == 8,
            .localHeaderOffset = ZipFiles::readUInt32(fields, 42),
            .modifiedAt = extendedTime ? extendedTime : ZipDates::fromDosDateTime(dosDate),
        });
        // The entry's comment is unused, but it must be passed over to reach the next record.
        reader.skip(ZipFiles::readUInt16(fields, 32));
    }
    return entries;
}

// Returns 0 when the file cannot be examined. checkTotalExpansion then still applies its fixed
// floor of 1,073,741,824 bytes, so the check is not dropped.
std::int64_t archiveSize(const std::string &archivePath)
{
    struct stat status {};
    if (::stat(archivePath.c_str(), &status) != 0)
        return 0;
    return status.st_size;
}

} // namespace corvane::ZipArchive
