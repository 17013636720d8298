// Feeds arbitrary bytes to the ZIP directory reader as an archive file, then to the checks, and extracts
// what the checks let through when it is small. Besides crashes and unbounded allocations, it stops on any
// broken promise: more entries than the file can hold, a name that is not UTF-8, a size beyond 32 bits, a
// checked entry whose name is unsafe, or a file written outside the extraction folder.

#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/PathText.h"
#include "TransferCore/TransferError.h"
#include "TransferCore/UnicodeText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::ZipArchive::Entry;

// One in-memory file for the whole run, rewritten with each input.
const std::string &archivePath()
{
    static const std::string path = [] {
        const int descriptor = ::memfd_create("zip-fuzz", MFD_CLOEXEC);
        if (descriptor < 0)
            std::abort();
        return "/proc/self/fd/" + std::to_string(descriptor);
    }();
    return path;
}

// A private folder for the whole run, removed at exit.
struct ExtractionFolder {
    ExtractionFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zip-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~ExtractionFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

const fs::path &extractionFolder()
{
    static const ExtractionFolder folder;
    return folder.path;
}

void writeArchive(const std::uint8_t *data, std::size_t size)
{
    const int descriptor = std::stoi(archivePath().substr(archivePath().rfind('/') + 1));
    if (::ftruncate(descriptor, 0) != 0)
        std::abort();
    for (std::size_t written = 0; written < size;) {
        const ssize_t count =
            ::pwrite(descriptor, data + written, size - written, static_cast<off_t>(written));
        if (count <= 0)
            std::abort();
        written += static_cast<std::size_t>(count);
    }
}

void checkRead(const std::vector<Entry> &entries, std::size_t size)
{
    if (entries.size() * 46 > size)
        std::abort();
    for (const auto &entry : entries)
        if (!corvane::isValidUtf8(entry.name) || entry.compressedSize < 0 ||
            entry.compressedSize > UINT32_MAX || entry.uncompressedSize < 0 ||
            entry.uncompressedSize > UINT32_MAX || entry.localHeaderOffset < 0 ||
            entry.localHeaderOffset > UINT32_MAX)
            std::abort();
}

void checkAccepted(const std::vector<Entry> &entries)
{
    std::int64_t total = 0;
    for (const auto &entry : entries) {
        if (entry.name.starts_with('/') || corvane::PathText::components(entry.name).empty())
            std::abort();
        for (const auto piece : corvane::PathText::components(entry.name))
            if (corvane::PathSafety::checkName(piece))
                std::abort();
        total += entry.uncompressedSize;
    }
    if (total > (1 << 20))
        return;
    const fs::path &folder = extractionFolder();
    try {
        for (const auto &path :
             corvane::ZipArchive::extract(archivePath(), folder.string(), std::stop_token()))
            if (!path.starts_with(folder.string() + "/"))
                std::abort();
    } catch (const corvane::ZipArchive::Failure &) {
    } catch (const corvane::TransferError &) {
    }
    std::error_code ignored;
    for (const auto &item : fs::directory_iterator(folder, ignored))
        fs::remove_all(item.path(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    writeArchive(data, size);
    std::vector<Entry> entries;
    try {
        entries = corvane::ZipArchive::readEntries(archivePath());
    } catch (const corvane::ZipArchive::Failure &) {
        return 0;
    }
    checkRead(entries, size);
    try {
        corvane::ZipArchive::checkEntries(entries, "/nowhere", static_cast<std::int64_t>(size));
    } catch (const corvane::ZipArchive::Failure &) {
        return 0;
    }
    checkAccepted(entries);
    return 0;
}
