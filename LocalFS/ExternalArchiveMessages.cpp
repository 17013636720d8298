/*
 * Builds the wording for the ways an archive operation can be refused or fail. The functions keep
 * no state and neither throw nor log: they return a new string, and the caller decides what
 * becomes of it. The unpacked-tree checks and the run's outcome wrap theirs in Failure, while
 * growthReason hands its text back as a reason to stop. The texts add no closing full stop.
 */
#include "LocalFS/ExternalArchiveMessages.h"

#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/PathSafety.h"

#include <cmath>
#include <system_error>

namespace corvane::ExternalArchive::messages {

std::string emptyArchive()
{
    return "the archive is empty, or is not one this computer can read";
}

std::string lineBreakInName()
{
    return "the archive has a name with a line break in it, which Corvane will not browse";
}

std::string unreadableSize(std::string_view line)
{
    return "the size of an entry in this archive could not be read, so its expansion cannot be checked: " +
           std::string(line);
}

std::string sizesOverflow()
{
    return "the sizes this archive lists add up to more than any disk holds";
}

std::string declaredTooLarge(std::int64_t total, std::int64_t archiveSize)
{
    return "the archive says it holds " + byteCountText(total) + ", far more than a file of " +
           byteCountText(archiveSize) + " can honestly hold";
}

std::string specialEntry(std::string_view kind, std::string_view line)
{
    return "the archive contains " + std::string(kind) +
           ", which Corvane does not unpack: " + std::string(line);
}

// Takes the limit that was passed, whereas unpackedTooMuch takes the total that was measured.
std::string grewBeyond(std::int64_t limit)
{
    return "the archive unpacked to more than " + byteCountText(limit) + ", far more than it said it held";
}

std::string unpackedTooMuch(std::int64_t total)
{
    return "the archive unpacked to " + byteCountText(total) + ", far more than it said it held";
}

// The caller passes the errno value of the failed look, which generic_category turns into the
// system's text.
std::string notExamined(std::string_view relativePath, int error)
{
    return quotedName(relativePath) + " could not be examined: " + std::generic_category().message(error);
}

// The text in `unsafe` follows "which contains", so it has to read as a noun phrase.
std::string unsafeName(std::string_view relativePath, std::string_view unsafe)
{
    return "the archive contains " + quotedName(relativePath) + ", which contains " + std::string(unsafe);
}

std::string hardLink(std::string_view relativePath)
{
    return "the archive contains " + quotedName(relativePath) +
           ", which is a hard link; Corvane does not unpack those";
}

std::string symbolicLink(std::string_view relativePath)
{
    return "the archive contains " + quotedName(relativePath) +
           ", which is a symbolic link; Corvane does not unpack those";
}

std::string notFileOrFolder(std::string_view relativePath)
{
    return "the archive contains " + quotedName(relativePath) +
           ", which is not a file or a folder (a pipe, a device or a socket); Corvane does not unpack those";
}

std::string tookTooLong(double timeLimitSeconds)
{
    // Whole seconds only: 90.7 becomes "90", where to_string on the double would give "90.700000".
    return "bsdtar took longer than " +
           std::to_string(static_cast<std::int64_t>(std::floor(timeLimitSeconds))) +
           " seconds and was stopped";
}

std::string outputTooLong(std::int64_t limit)
{
    return "the archive's listing is longer than " + byteCountText(limit) + ", which Corvane will not read";
}

// The run falls back on this when the failed child's error output is blank after trimming;
// otherwise that output is the message.
std::string exitedWith(int status)
{
    return "bsdtar exited with " + std::to_string(status);
}

std::string notInArchive(std::string_view path)
{
    return std::string(path) + " is not in this archive";
}

} // namespace corvane::ExternalArchive::messages
