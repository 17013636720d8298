// Writing an archive. Each entry's local header goes first with placeholders; the data is deflated straight
// behind it, or copied when deflating did not make it smaller, and the header is then patched in place. The
// central directory is held in memory and written at the end.

#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/Archives/ZipDates.h"
#include "TransferCore/Archives/ZipFileAccess.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <memory>

namespace corvane::ZipArchive {
namespace {

constexpr std::int64_t largestValue = 4'294'967'294; // one below the ZIP64 marker
// The end record holds the entry count in 16 bits, and ZIP readers take 65 535 there as a pointer
// to ZIP64, so the last usable count is one less.
constexpr std::size_t mostEntries = 65'534;
// The length field of a name is 16 bits with no reserved value, so its whole range can be used.
constexpr std::size_t longestName = 65'535;
// Bit 11 of the general purpose flags, which declares the name to be UTF-8; the bytes of entryName
// are written as given.
constexpr std::uint16_t utf8NameFlag = 0x0800;
// The fixed part of a local header, before the name and extra fields. It only sizes a reservation;
// the start of the data is taken from the output's end.
constexpr std::size_t localHeaderSize = 30;

void appendUInt16(std::vector<std::uint8_t> &bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendUInt32(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    // Lowest byte first whatever the machine's own order: 0x04034B50 goes out as 50 4B 03 04, the
    // "PK" signature.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

Failure fourGigabytes()
{
    return Failure::unsupported("an archive or a file in it of 4 GB or more (the ZIP64 format)");
}

void checkNames(const std::vector<PackedFile> &files)
{
    for (const auto &file : files)
        for (const auto piece : PathText::components(file.entryName))
            if (const auto unsafe = PathSafety::checkName(piece))
                throw Failure::unsafeEntry(file.entryName, "contains " + toString(*unsafe));
}

// What one pass over a source found.
struct Pass {
    // Doubles as the offset of the next positional read, so it must grow by exactly the bytes just
    // read.
    std::int64_t bytesIn = 0;
    // Fed back into crc32 with each chunk, so the final value covers the whole source.
    std::uint32_t crc = 0;
};

// The archive being written: appends at its end, patches behind it.
class ArchiveOutput {
public:
    explicit ArchiveOutput(const std::string &path) : path_(path)
    {
        // O_TRUNC empties an existing file as soon as the object is constructed, so checks that
        // should leave it untouched have to run earlier.
        descriptor_ = FileDescriptor(retryInterrupted(
            [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
        if (!descriptor_.isOpen())
            throw Failure::io("could not create " + path);
    }

    std::int64_t end() const { return end_; }

    // The end moves only after the whole write has succeeded; a throw leaves it where it was.
    void append(std::span<const std::uint8_t> bytes)
    {
        patch(end_, bytes);
        end_ += static_cast<std::int64_t>(bytes.size());
    }

    void patch(std::int64_t offset, std::span<const std::uint8_t> bytes)
    {
        // pwrite may accept fewer bytes than asked, so the loop goes on from the first unwritten
        // one. It takes its own offset and leaves the file position alone, which lets patches and
        // appends mix freely.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = retryInterrupted([&] {
                return ::pwrite(descriptor_.get(), bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            });
            if (written < 0)
                throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, path_);
            done += static_cast<std::size_t>(written);
        }
    }

    // Drops the tail and makes the next append start at `offset`. Without the truncation, bytes of
    // a longer first attempt could remain behind a shorter second one.
    void cutBackTo(std::int64_t offset)
    {
        if (::ftruncate(descriptor_.get(), static_cast<off_t>(offset)) != 0)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, path_);
        end_ = offset;
    }

private:
    // A reference, kept for error messages: the string passed to the constructor must outlive this
    // object.
    const std::string &path_;
    FileDescriptor descriptor_;
    std::int64_t end_ = 0;
};

// A raw deflate encoder at level 6 and the two streaming buffers, kept for a whole archive.
class Deflater {
public:
    // Negative window bits select raw deflate without the zlib header and trailer, which is the
    // form ZIP method 8 stores.
    Deflater() : ready_(::deflateInit2(&stream_, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {}
    ~Deflater()
    {
        if (ready_)
            ::deflateEnd(&stream_);
    }
    // zlib's internal state points back to its z_stream, so a copied stream would be unusable and
    // its state would be released twice.
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Deflates the whole of `source` into `output`; the compressed size, or none when the stream fails.
    std::optional<std::int64_t> deflate(int source, const std::string &sourcePath, ArchiveOutput &output,
                                        Pass &pass)
    {
        // The reset starts a new stream but keeps the allocated memory and the level, so one
        // encoder serves all entries.
        if (!ready_ || ::deflateReset(&stream_) != Z_OK)
            return std::nullopt;
        std::int64_t produced = 0;
        bool inputEnded = false;
        while (true) {
            // New input is read only once zlib has consumed the previous chunk, because both share
            // one buffer.
            if (stream_.avail_in == 0 && !inputEnded) {
                const std::size_t got = ZipFiles::readAt(source, pass.bytesIn, *input_, sourcePath);
                // Only a read of zero bytes ends the input; a short chunk is compressed and
                // followed by another read.
                inputEnded = got == 0;
                const std::span<const std::uint8_t> chunk(input_->data(), got);
                pass.crc = crc32(chunk, pass.crc);
                pass.bytesIn += static_cast<std::int64_t>(got);
                stream_.next_in = input_->data();
                stream_.avail_in = static_cast<uInt>(got);
            }
            stream_.next_out = output_->data();
            stream_.avail_out = static_cast<uInt>(output_->size());
            // After the input has ended, Z_FINISH is repeated with a fresh output buffer until
            // zlib reports Z_STREAM_END, since the pending data may not fit into one buffer.
            const int status = ::deflate(&stream_, inputEnded ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t written = output_->size() - stream_.avail_out;
            output.append(std::span<const std::uint8_t>(output_->data(), written));
            produced += static_cast<std::int64_t>(written);
            if (status == Z_STREAM_END)
                return produced;
            // Z_BUF_ERROR only says that this call could make no progress; the next turn brings
            // new input or output space.
            if (status != Z_OK && status != Z_BUF_ERROR)
                return std::nullopt;
        }
    }

    // The buffer stored files are copied through.
    std::span<std::uint8_t> copyBuffer() { return *input_; }

private:
    using Buffer = std::array<std::uint8_t, ZipFiles::chunkSize>;

    // Must stay declared before ready_, whose initializer hands it to deflateInit2. The zeroed
    // allocator fields make zlib use its own allocation functions.
    z_stream stream_{};
    bool ready_;
    // On the heap because a Deflater is a local variable in write(), and two buffers of 262 144
    // bytes would put half a megabyte on the stack.
    std::unique_ptr<Buffer> input_ = std::make_unique<Buffer>();
    std::unique_ptr<Buffer> output_ = std::make_unique<Buffer>();
};

// Copies `source` into `output` and returns what the copy read.
Pass copyStored(int source, const std::string &sourcePath, ArchiveOutput &output,
                std::span<std::uint8_t> buffer)
{
    // A fresh Pass starts reading at offset 0, so a descriptor that was already deflated needs no
    // seek back.
    Pass pass;
    for (;;) {
        const std::size_t got = ZipFiles::readAt(source, pass.bytesIn, buffer, sourcePath);
        if (got == 0)
            return pass;
        const std::span<const std::uint8_t> chunk = buffer.first(got);
        pass.crc = crc32(chunk, pass.crc);
        pass.bytesIn += static_cast<std::int64_t>(got);
        output.append(chunk);
    }
}

// The name and date of one entry as both its headers give them.
struct EntryLabel {
    // Refers to the name in the caller's PackedFile, so a label must not outlive it.
    const std::string &name;
    ZipDates::DosDateTime dosDate;
    std::vector<std::uint8_t> extraFields; // the extended timestamp, or nothing
};

EntryLabel labelOf(const std::string &name, const struct stat &source)
{
    return {name, ZipDates::dosDateTime(source.st_mtim.tv_sec),
            ZipDates::extendedTimestampField(source.st_mtim.tv_sec)};
}

// The CRC and both sizes are zero here and method 8 is provisional; write() patches them once the
// data is known. Their positions are fixed by this order of fields, so a change here has to be
// matched by the patch offsets there.
std::vector<std::uint8_t> localHeader(const EntryLabel &label)
{
    std::vector<std::uint8_t> header;
    header.reserve(localHeaderSize + label.name.size() + label.extraFields.size());
    appendUInt32(header, 0x04034B50);
    appendUInt16(header, 20);
    appendUInt16(header, utf8NameFlag);
    appendUInt16(header, 8);
    appendUInt16(header, label.dosDate.time);
    appendUInt16(header, label.dosDate.date);
    appendUInt32(header, 0);
    appendUInt32(header, 0);
    appendUInt32(header, 0);
    // The cast loses nothing because write() refuses names above longestName first.
    appendUInt16(header, static_cast<std::uint16_t>(label.name.size()));
    appendUInt16(header, static_cast<std::uint16_t>(label.extraFields.size()));
    header.insert(header.end(), label.name.begin(), label.name.end());
    header.insert(header.end(), label.extraFields.begin(), label.extraFields.end());
    return header;
}

// Needs the final method, CRC and sizes, so it is called after the entry's data is complete.
// `offset` is where the entry's local header starts, not its data.
void appendDirectoryRecord(std::vector<std::uint8_t> &directory, const EntryLabel &label,
                           std::uint16_t method, std::uint32_t crc, std::int64_t compressed,
                           std::int64_t uncompressed, std::int64_t offset)
{
    appendUInt32(directory, 0x02014B50);
    appendUInt16(directory, 20);
    appendUInt16(directory, 20);
    appendUInt16(directory, utf8NameFlag);
    appendUInt16(directory, method);
    appendUInt16(directory, label.dosDate.time);
    appendUInt16(directory, label.dosDate.date);
    appendUInt32(directory, crc);
    appendUInt32(directory, static_cast<std::uint32_t>(compressed));
    appendUInt32(directory, static_cast<std::uint32_t>(uncompressed));
    appendUInt16(directory, static_cast<std::uint16_t>(label.name.size()));
    appendUInt16(directory, static_cast<std::uint16_t>(label.extraFields.size()));
    for (int field = 0; field < 3; ++field) // comment, disk, internal attributes
        appendUInt16(directory, 0);
    appendUInt32(directory, 0);
    appendUInt32(directory, static_cast<std::uint32_t>(offset));
    directory.insert(directory.end(), label.name.begin(), label.name.end());
    directory.insert(directory.end(), label.extraFields.begin(), label.extraFields.end());
}

} // namespace

void write(const std::vector<PackedFile> &files, const std::string &archivePath, std::stop_token stop,
           const Progress &progress)
{
    // Names and count are checked before the output is opened, so a refused list does not truncate
    // an archive already at this path.
    checkNames(files);
    if (files.size() > mostEntries)
        throw Failure::unsupported("more than 65 534 files in one archive (the ZIP64 format)");
    ArchiveOutput output(archivePath);
    Deflater deflater;
    std::vector<std::uint8_t> directory;
    for (const auto &file : files) {
        // Stopping is noticed between files only; an entry that has begun is completed first.
        throwIfStopRequested(stop);
        if (progress)
            progress(file.entryName);
        if (file.entryName.size() > longestName)
            throw Failure::unsupported("a name longer than 65 535 bytes");
        const FileDescriptor source(
            retryInterrupted([&] { return ::open(file.sourcePath.c_str(), O_RDONLY | O_CLOEXEC); }));
        if (!source.isOpen())
            throw Failure::io("could not open " + file.sourcePath);
        struct stat status {};
        if (::fstat(source.get(), &status) != 0)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::reading, file.sourcePath);
        // Refuses an oversized file before any of it is compressed. The file can still grow while
        // it is read, so the real count is tested again below.
        if (status.st_size > largestValue)
            throw fourGigabytes();
        const EntryLabel label = labelOf(file.entryName, status);

        const std::int64_t offset = output.end();
        output.append(localHeader(label));
        const std::int64_t dataStart = output.end();
        Pass deflated;
        const auto compressedSize = deflater.deflate(source.get(), file.sourcePath, output, deflated);
        if (!compressedSize)
            throw Failure::io(file.entryName + " could not be compressed");
        std::uint16_t method = 8;
        std::int64_t compressed = *compressedSize;
        // A tie goes to storing. An empty source deflates to 2 bytes, and 2 >= 0, so it too ends
        // up stored, with a size of 0.
        if (compressed >= deflated.bytesIn) {
            output.cutBackTo(dataStart);
            const Pass stored = copyStored(source.get(), file.sourcePath, output, deflater.copyBuffer());
            // The header takes its CRC and size from the first pass while the data comes from the
            // second, so the two must agree.
            if (stored.bytesIn != deflated.bytesIn || stored.crc != deflated.crc)
                throw Failure::io(file.sourcePath + " changed while it was packed");
            method = 0;
            compressed = stored.bytesIn;
        }
        // The compressed size and the header offset both lie below the output's end, so this one
        // test also covers their 32-bit fields.
        if (deflated.bytesIn > largestValue || output.end() > largestValue)
            throw fourGigabytes();

        std::vector<std::uint8_t> fields;
        appendUInt16(fields, method);
        // The method follows the signature (4 bytes), version (2) and flags (2), hence 8.
        output.patch(offset + 8, fields);
        fields.clear();
        appendUInt32(fields, deflated.crc);
        appendUInt32(fields, static_cast<std::uint32_t>(compressed));
        appendUInt32(fields, static_cast<std::uint32_t>(deflated.bytesIn));
        // Method, time and date take 2 bytes each after offset 8, hence 14. CRC, compressed size
        // and uncompressed size are adjacent there, so one patch of 12 bytes fills all three.
        output.patch(offset + 14, fields);
        appendDirectoryRecord(directory, label, method, deflated.crc, compressed, deflated.bytesIn, offset);
    }
    const std::int64_t directoryOffset = output.end();
    // Bounding the sum keeps both the directory's offset and its size within 32 bits.
    if (directoryOffset + static_cast<std::int64_t>(directory.size()) > largestValue)
        throw Failure::unsupported("an archive of 4 GB or more (the ZIP64 format)");
    output.append(directory);
    std::vector<std::uint8_t> end;
    // The end record. With no files it is the whole archive: 22 bytes, with zero counts, size and
    // offset.
    appendUInt32(end, 0x06054B50);
    appendUInt16(end, 0);
    appendUInt16(end, 0);
    // Written twice: the entries on this disk and the entries in total, which are equal in an
    // archive of one part.
    appendUInt16(end, static_cast<std::uint16_t>(files.size()));
    appendUInt16(end, static_cast<std::uint16_t>(files.size()));
    appendUInt32(end, static_cast<std::uint32_t>(directory.size()));
    appendUInt32(end, static_cast<std::uint32_t>(directoryOffset));
    appendUInt16(end, 0);
    output.append(end);
}

} // namespace corvane::ZipArchive
