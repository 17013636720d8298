// Extraction. Each file entry is streamed from its data (found through its local header) into a new
// ".corvane-part-<UUID>" file beside the target, verified against the directory's size and CRC-32, and
// moved over the target with one rename(2). Folders are opened one piece at a time from the destination
// with O_NOFOLLOW, so a symbolic link planted in the destination (or left by an earlier entry) is refused
// rather than followed.

#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/Archives/ZipFileAccess.h"
#include "TransferCore/LocalFiles/LocalErrorMapping.h"
#include "TransferCore/LocalFiles/RetryInterrupted.h"
#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

namespace corvane::ZipArchive {
namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::size_t localHeaderSize = 30;

// The folders of the destination, opened piece by piece and made where missing. Keeps the folders of the
// last entry open, since archives list the files of one folder together.
class FolderWalker {
public:
    explicit FolderWalker(std::string destination) : destination_(std::move(destination)) {}

    // The descriptor of the folder reached through `pieces` below the destination.
    int open(std::span<const std::string_view> pieces)
    {
        if (!root_.isOpen())
            openRoot();
        std::size_t kept = 0;
        while (kept < pieces.size() && kept < opened_.size() && opened_[kept].first == pieces[kept])
            ++kept;
        opened_.resize(kept);
        for (std::size_t index = kept; index < pieces.size(); ++index) {
            const int parent = index == 0 ? root_.get() : opened_[index - 1].second.get();
            opened_.emplace_back(std::string(pieces[index]), openChild(parent, pieces.first(index + 1)));
        }
        return pieces.empty() ? root_.get() : opened_.back().second.get();
    }

    std::string pathOf(std::span<const std::string_view> pieces) const
    {
        std::string path = destination_;
        for (const auto piece : pieces)
            path = PathText::join(path, piece);
        return PathText::standardized(path);
    }

private:
    void openRoot()
    {
        std::error_code error;
        std::filesystem::create_directories(destination_, error);
        if (error)
            throw LocalErrorMapping::fromErrno(error.value(), FileAccess::writing, destination_);
        root_ = FileDescriptor(retryInterrupted(
            [&] { return ::open(destination_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!root_.isOpen())
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, destination_);
    }

    FileDescriptor openChild(int parent, std::span<const std::string_view> pieces) const
    {
        const std::string name(pieces.back());
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, pathOf(pieces));
        FileDescriptor child(retryInterrupted(
            [&] { return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
        if (!child.isOpen())
            throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, pathOf(pieces));
        return child;
    }

    std::string destination_;
    FileDescriptor root_;
    std::vector<std::pair<std::string, FileDescriptor>> opened_;
};

// A raw deflate decoder and the two streaming buffers, kept for a whole extraction.
class Inflater {
public:
    Inflater() : ready_(::inflateInit2(&stream_, -MAX_WBITS) == Z_OK) {}
    ~Inflater()
    {
        if (ready_)
            ::inflateEnd(&stream_);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Inflates `compressedSize` bytes read from `archive` at `offset` into `output`, updating `crc`; the
    // bytes produced, or none when the data is bad, ends early or produces more than `limit`. Throws
    // truncated when the archive ends inside the data.
    std::optional<std::int64_t> inflate(int archive, std::int64_t offset, std::int64_t compressedSize,
                                        std::int64_t limit, int output, std::uint32_t &crc,
                                        const std::string &archivePath, const std::string &outputPath)
    {
        if (!ready_ || ::inflateReset(&stream_) != Z_OK)
            return std::nullopt;
        stream_.avail_in = 0;
        std::int64_t remaining = compressedSize;
        std::int64_t total = 0;
        for (;;) {
            if (stream_.avail_in == 0 && remaining > 0) {
                const auto wanted =
                    static_cast<std::size_t>(std::min<std::int64_t>(remaining, ZipFiles::chunkSize));
                const std::size_t got =
                    ZipFiles::readAt(archive, offset, std::span(input_->data(), wanted), archivePath);
                if (got == 0)
                    throw Failure::truncated();
                offset += static_cast<std::int64_t>(got);
                remaining -= static_cast<std::int64_t>(got);
                stream_.next_in = input_->data();
                stream_.avail_in = static_cast<uInt>(got);
            }
            stream_.next_out = output_->data();
            stream_.avail_out = static_cast<uInt>(output_->size());
            const int status = ::inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = output_->size() - stream_.avail_out;
            if (produced > 0) {
                if (total + static_cast<std::int64_t>(produced) > limit)
                    return std::nullopt;
                total += static_cast<std::int64_t>(produced);
                const std::span<const std::uint8_t> bytes(output_->data(), produced);
                crc = crc32(bytes, crc);
                ZipFiles::writeAll(output, bytes, outputPath);
            }
            if (status == Z_STREAM_END)
                return total;
            const bool inputExhausted = remaining == 0 && stream_.avail_in == 0;
            if ((status != Z_OK && status != Z_BUF_ERROR) || (inputExhausted && produced == 0))
                return std::nullopt;
        }
    }

    // The buffer stored entries are copied through.
    std::span<std::uint8_t> copyBuffer() { return *input_; }

private:
    using Buffer = std::array<std::uint8_t, ZipFiles::chunkSize>;

    z_stream stream_{};
    bool ready_;
    std::unique_ptr<Buffer> input_ = std::make_unique<Buffer>();
    std::unique_ptr<Buffer> output_ = std::make_unique<Buffer>();
};

// Where an entry's data starts: behind its local header's name and extra field.
std::int64_t dataOffset(int archive, const Entry &entry, const std::string &archivePath)
{
    std::array<std::uint8_t, localHeaderSize> header{};
    if (ZipFiles::readAt(archive, entry.localHeaderOffset, header, archivePath) < header.size() ||
        ZipFiles::readUInt32(header, 0) != localHeaderSignature)
        throw Failure::truncated();
    return entry.localHeaderOffset + static_cast<std::int64_t>(localHeaderSize) +
           ZipFiles::readUInt16(header, 26) + ZipFiles::readUInt16(header, 28);
}

// Writes one entry's data to `output` and verifies it.
void writeEntry(const Entry &entry, int archive, const std::string &archivePath, int output,
                const std::string &outputPath, Inflater &inflater)
{
    std::int64_t offset = dataOffset(archive, entry, archivePath);
    std::uint32_t crc = 0;
    std::int64_t produced = 0;
    if (entry.isCompressed) {
        const auto inflated = inflater.inflate(archive, offset, entry.compressedSize, entry.uncompressedSize,
                                               output, crc, archivePath, outputPath);
        if (!inflated)
            throw Failure::io(entry.name + " could not be decompressed");
        produced = *inflated;
    } else {
        const std::span<std::uint8_t> buffer = inflater.copyBuffer();
        for (std::int64_t remaining = entry.compressedSize; remaining > 0;) {
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining, buffer.size()));
            const std::size_t got = ZipFiles::readAt(archive, offset, buffer.first(wanted), archivePath);
            if (got == 0)
                throw Failure::truncated();
            const std::span<const std::uint8_t> chunk = buffer.first(got);
            crc = crc32(chunk, crc);
            ZipFiles::writeAll(output, chunk, outputPath);
            offset += static_cast<std::int64_t>(got);
            remaining -= static_cast<std::int64_t>(got);
            produced += static_cast<std::int64_t>(got);
        }
    }
    if (produced != entry.uncompressedSize || crc != entry.crc32)
        throw Failure::io(entry.name + " did not survive extraction intact");
}

// Writes one file entry into `folder` under the name `leaf`, through a part file moved into place.
void extractFile(const Entry &entry, int archive, const std::string &archivePath, int folder,
                 const std::string &leaf, const std::string &targetPath, Inflater &inflater)
{
    struct stat existing {};
    if (::fstatat(folder, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
        throw Failure::io(entry.name + " is a file in the archive but a folder here; nothing was replaced");

    const std::string partName = ".corvane-part-" + Uuid::random().toString();
    const std::string partPath = PathText::join(PathText::folderOf(targetPath), partName);
    FileDescriptor part(retryInterrupted([&] {
        return ::openat(folder, partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!part.isOpen())
        throw Failure::io("could not create " + partPath);
    try {
        writeEntry(entry, archive, archivePath, part.get(), partPath, inflater);
    } catch (...) {
        part.reset();
        ::unlinkat(folder, partName.c_str(), 0);
        throw;
    }
    if (entry.modifiedAt) {
        const std::array<timespec, 2> times{timespec{0, UTIME_OMIT},
                                            timespec{static_cast<std::time_t>(*entry.modifiedAt), 0}};
        ::futimens(part.get(), times.data()); // a date that cannot be set leaves the file whole
    }
    part.reset();
    if (::renameat(folder, partName.c_str(), folder, leaf.c_str()) != 0)
        throw LocalErrorMapping::fromErrno(errno, FileAccess::writing, targetPath);
}

// Writes `entry` under the destination: a folder made, or a file written through its part file; the path of
// the file written, or none for a folder.
std::optional<std::string> writeOne(const Entry &entry, int archive, const std::string &archivePath,
                                    FolderWalker &folders, Inflater &inflater)
{
    const std::vector<std::string_view> pieces = PathText::components(entry.name);
    if (entry.isDirectory()) {
        folders.open(pieces);
        return std::nullopt;
    }
    const int folder = folders.open(std::span(pieces).first(pieces.size() - 1));
    std::string targetPath = folders.pathOf(pieces);
    extractFile(entry, archive, archivePath, folder, std::string(pieces.back()), targetPath, inflater);
    return targetPath;
}

} // namespace

std::vector<std::string> extract(const std::string &archivePath, const std::string &destination,
                                 std::stop_token stop, const Progress &progress)
{
    const std::vector<Entry> entries = readEntries(archivePath);
    checkEntries(entries, destination, archiveSize(archivePath));
    const FileDescriptor archive = ZipFiles::openForReading(archivePath);
    FolderWalker folders(destination);
    Inflater inflater;
    std::vector<std::string> written;
    for (const auto &entry : entries) {
        throwIfStopRequested(stop);
        if (progress)
            progress(entry.name);
        if (auto path = writeOne(entry, archive.get(), archivePath, folders, inflater))
            written.push_back(std::move(*path));
    }
    return written;
}

void extractOne(const std::string &archivePath, std::string_view name, const std::string &destination,
                std::stop_token stop)
{
    const std::vector<Entry> entries = readEntries(archivePath);
    checkEntries(entries, destination, archiveSize(archivePath));
    const auto found = std::find_if(entries.rbegin(), entries.rend(), [name](const Entry &entry) {
        return !entry.isDirectory() && std::string_view(entry.name) == name;
    });
    if (found == entries.rend())
        throw Failure::io(std::string(name) + " is not a file in the archive");
    throwIfStopRequested(stop);
    const FileDescriptor archive = ZipFiles::openForReading(archivePath);
    FolderWalker folders(destination);
    Inflater inflater;
    writeOne(*found, archive.get(), archivePath, folders, inflater);
}

} // namespace corvane::ZipArchive
