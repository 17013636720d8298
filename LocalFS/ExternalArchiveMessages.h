#pragma once

// The sentences of the system-archiver operations, in one place. Byte counts are written by byteCountText,
// relative paths by quotedName.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::ExternalArchive::messages {

std::string emptyArchive();
std::string lineBreakInName();
std::string unreadableSize(std::string_view line);
std::string sizesOverflow();
std::string declaredTooLarge(std::int64_t total, std::int64_t archiveSize);
std::string specialEntry(std::string_view kind, std::string_view line);
std::string grewBeyond(std::int64_t limit);
std::string unpackedTooMuch(std::int64_t total);
std::string notExamined(std::string_view relativePath, int error);
std::string unsafeName(std::string_view relativePath, std::string_view unsafe);
std::string hardLink(std::string_view relativePath);
std::string symbolicLink(std::string_view relativePath);
std::string notFileOrFolder(std::string_view relativePath);
std::string tookTooLong(double timeLimitSeconds);
std::string outputTooLong(std::int64_t limit);
std::string exitedWith(int status);
std::string notInArchive(std::string_view path);

} // namespace corvane::ExternalArchive::messages
