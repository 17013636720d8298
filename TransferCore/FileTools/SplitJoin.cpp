#include "TransferCore/FileTools/SplitJoin.h"

#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/FileTools/ReaderClosing.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/MarkedNames.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"
#include "TransferCore/Uuid.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <span>

namespace corvane {
namespace {

// Calls inside a part are not stopped: cancellation is looked at between parts only, so a part is either
// written whole or given up by its own failure.
const std::stop_token withinPart{};

constexpr std::size_t recordReadSize = 4'096;
constexpr std::size_t recordReadLimit = 65'536;

// "<final>.corvane-part-" and the first eight characters of a new UUID, lower-cased; the final name cut where
// the whole would be longer than its folder allows (MarkedNames.h).
std::string workingPath(FileService &service, const std::string &finalPath)
{
    return markedPath(finalPath, ".corvane-part-" + asciiLowercased(Uuid::random().toString().substr(0, 8)),
                      service.longestName(PathText::folderOf(finalPath), withinPart));
}

void removeQuietly(FileService &service, const std::string &path) noexcept
{
    try {
        service.remove(path, withinPart);
    } catch (...) {
        logCurrentFailure("SplitJoin", "a working file was not removed");
    }
}

// Owns an open writer and closes it once, however the writing ends.
class WriterScope {
public:
    explicit WriterScope(std::unique_ptr<ByteWriter> writer) : writer_(std::move(writer)) {}
    ~WriterScope() { close(); }
    WriterScope(const WriterScope &) = delete;
    WriterScope &operator=(const WriterScope &) = delete;
    ByteWriter &operator*() const { return *writer_; }
    ByteWriter *operator->() const { return writer_.get(); }
    void close() noexcept
    {
        if (writer_)
            writer_->close();
        writer_.reset();
    }

private:
    std::unique_ptr<ByteWriter> writer_;
};

// Runs `write` on an open writer, then finishes and closes it. When anything fails before the file is
// complete, the writer is closed and the working file at `path` deleted before the failure goes on.
template <typename Write> void writeWhole(FileService &service, const std::string &path, Write write)
{
    WriterScope writer(service.openWriter(path, 0, withinPart));
    try {
        write(*writer);
        writer->finish(withinPart);
    } catch (...) {
        writer.close();
        removeQuietly(service, path);
        throw;
    }
    writer.close();
}

std::size_t readSize(std::int64_t chunkSize)
{
    return static_cast<std::size_t>(std::max<std::int64_t>(chunkSize, 1));
}

// The name without its last extension (everything from its last "."); a name whose only "." leads it has
// none.
std::string_view withoutExtension(std::string_view name)
{
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool exists(FileService &service, const std::string &path)
{
    try {
        service.stat(path, withinPart);
        return true;
    } catch (const std::exception &) {
        return false; // whatever the reason, the part is not there to be read
    }
}

// The paths of the parts base.001, base.002, ... up to the first one missing.
std::vector<std::string> foundParts(FileService &service, const std::string &folder, std::string_view base)
{
    std::vector<std::string> parts;
    for (std::int64_t number = 1;; ++number) {
        const std::string name = SplitJoin::partName(base, number);
        if (PathSafety::checkName(name))
            break;
        std::string path = PathText::join(folder, name);
        if (!exists(service, path))
            break;
        parts.push_back(std::move(path));
    }
    return parts;
}

// Throws missingPart(gap) when a canonically numbered part after `gap` lies in the folder.
void checkForGap(FileService &service, const std::string &folder, std::string_view base, std::int64_t gap)
{
    std::vector<RemoteEntry> entries;
    try {
        entries = service.listDirectory(folder, withinPart);
    } catch (const std::exception &) {
        // Without a listing only the part right after the gap is looked for.
        const std::string next = SplitJoin::partName(base, gap + 1);
        if (!PathSafety::checkName(next) && exists(service, PathText::join(folder, next)))
            throw SplitJoin::Failure::missingPart(gap);
        return;
    }
    const std::string prefix = std::string(base) + ".";
    for (const RemoteEntry &entry : entries) {
        if (!entry.name.starts_with(prefix))
            continue;
        const std::string_view rest = std::string_view(entry.name).substr(prefix.size());
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        if (error != std::errc() || end != rest.data() + rest.size() || number <= gap)
            continue;
        if (entry.name == SplitJoin::partName(base, number))
            throw SplitJoin::Failure::missingPart(gap);
    }
}

} // namespace

SplitJoin::Failure SplitJoin::Failure::missingPart(std::int64_t number)
{
    Failure failure(Kind::missingPart,
                    fmt::format("part {:03d} is missing, so the file cannot be put back together", number));
    failure.number_ = number;
    return failure;
}

SplitJoin::Failure SplitJoin::Failure::checksumMismatch(std::string expected, std::string found)
{
    Failure failure(Kind::checksumMismatch,
                    "the joined file does not match what was recorded when it was split (" + expected +
                        " against " + found + ")");
    failure.expected_ = std::move(expected);
    failure.found_ = std::move(found);
    return failure;
}

SplitJoin::Failure SplitJoin::Failure::io(std::string message)
{
    return Failure(Kind::io, std::move(message));
}

SplitJoin::Failure SplitJoin::Failure::noParts()
{
    return Failure(Kind::noParts, "there are no parts here to join");
}

std::string SplitJoin::partName(std::string_view sourceName, std::int64_t number)
{
    return fmt::format("{}.{:03d}", sourceName, number);
}

std::vector<SplitJoin::Part> SplitJoin::split(const std::string &sourcePath, const std::string &folder,
                                              std::int64_t partSize, FileService &source,
                                              FileService *destination, const Progress &progress,
                                              std::stop_token stop) const
{
    if (partSize < 1)
        throw Failure::io("a part has to be larger than nothing");
    FileService &writing = destination ? *destination : source;
    const std::string sourceName(PathText::lastComponent(sourcePath));
    const ReaderScope reader(source.openReader(sourcePath, 0, withinPart));

    std::uint32_t crc = 0;
    Bytes pending;
    std::size_t pendingStart = 0;
    std::int64_t total = 0;
    bool ended = false;
    std::vector<Part> parts;
    for (std::int64_t number = 1; !ended; ++number) {
        throwIfStopRequested(stop);
        const std::string name = partName(sourceName, number);
        if (PathSafety::checkName(name))
            throw Failure::io("that folder cannot hold a part with that name");
        const std::string finalPath = PathText::join(folder, name);
        const std::string working = workingPath(writing, finalPath);
        std::int64_t written = 0;
        writeWhole(writing, working, [&](ByteWriter &writer) {
            while (written < partSize) {
                if (pendingStart == pending.size()) {
                    pending = reader->read(readSize(chunkSize), withinPart);
                    pendingStart = 0;
                    if (pending.empty()) {
                        ended = true;
                        return;
                    }
                    crc = ZipArchive::crc32(pending, crc);
                }
                const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
                    partSize - written, static_cast<std::int64_t>(pending.size() - pendingStart)));
                writer.write(std::span(pending).subspan(pendingStart, count), withinPart);
                pendingStart += count;
                written += static_cast<std::int64_t>(count);
                total += static_cast<std::int64_t>(count);
                if (progress)
                    progress(total);
            }
        });
        if (written == 0) {
            // The source ended at a part boundary (or was empty): the opened part holds nothing.
            removeQuietly(writing, working);
            continue;
        }
        writing.rename(working, finalPath, withinPart);
        parts.push_back({finalPath, written});
    }
    if (parts.empty())
        throw Failure::io("there was nothing to split");

    const std::string record = fmt::format("{} {:08X}\n", sourceName, crc);
    WriterScope writer(writing.openWriter(PathText::join(folder, sourceName + ".crc"), 0, withinPart));
    writer->write(std::span(reinterpret_cast<const std::uint8_t *>(record.data()), record.size()),
                  withinPart);
    writer->finish(withinPart);
    return parts;
}

std::int64_t SplitJoin::join(const std::string &partPath, const std::string &outputPath, FileService &source,
                             FileService *destination, const Progress &progress, std::stop_token stop) const
{
    const std::string folder = PathText::folderOf(partPath);
    const std::string base(withoutExtension(PathText::lastComponent(partPath)));
    FileService &writing = destination ? *destination : source;

    const std::vector<std::string> parts = foundParts(source, folder, base);
    if (parts.empty())
        throw Failure::noParts();
    checkForGap(source, folder, base, std::ssize(parts) + 1);

    const std::string working = workingPath(writing, outputPath);
    std::int64_t total = 0;
    writeWhole(writing, working, [&](ByteWriter &writer) {
        for (const std::string &part : parts) {
            throwIfStopRequested(stop);
            const ReaderScope reader(source.openReader(part, 0, withinPart));
            for (;;) {
                const Bytes chunk = reader->read(readSize(chunkSize), withinPart);
                if (chunk.empty())
                    break;
                writer.write(chunk, withinPart);
                total += std::ssize(chunk);
                if (progress)
                    progress(total);
            }
        }
    });

    if (const auto expected = readRecord(PathText::join(folder, base + ".crc"), source)) {
        // A failure here (the stop included) leaves the working file for the caller to look at.
        const std::string found = digest.digest(working, DigestAlgorithm::crc32, writing, stop);
        if (asciiUppercased(*expected) != asciiUppercased(found)) {
            removeQuietly(writing, working);
            throw Failure::checksumMismatch(*expected, found);
        }
    }
    writing.rename(working, outputPath, withinPart);
    return total;
}

std::optional<std::string> SplitJoin::readRecord(const std::string &path, FileService &service)
{
    std::unique_ptr<ByteReader> opened;
    try {
        opened = service.openReader(path, 0, withinPart);
    } catch (const std::exception &) {
        return std::nullopt; // no record: the join goes on unchecked
    }
    const ReaderScope reader(std::move(opened));
    std::string bytes;
    try {
        while (bytes.size() <= recordReadLimit) {
            const Bytes chunk = reader->read(recordReadSize, withinPart);
            if (chunk.empty())
                break;
            bytes.append(chunk.begin(), chunk.end());
        }
    } catch (const std::exception &) {
        // What was read before the failure is used.
    }
    const auto lines = FileDigest::parse(decodeLossy(bytes), DigestAlgorithm::crc32);
    if (lines.empty())
        return std::nullopt;
    return lines.front().digest;
}

} // namespace corvane
