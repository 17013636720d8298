#pragma once

#include "TransferCore/TransferError.h"

#include <string>
#include <string_view>

// How failures of the local disk become TransferErrors. The rest of the system was first written against a
// file manager that reports Cocoa error codes ("NSCocoaErrorDomain.260" for a missing file that could not be
// read, "...513" for a write without permission, ...), and stored errors and logs keep that form. So each
// errno is translated to the Cocoa code of the same kind of failure, and the code, not the errno, decides the
// category: 4/260 notFound, 257/513 permissionDenied, 640/642 quotaOrSpace, anything else localFilesystem.

namespace corvane {

// Whether the failed operation read the item (listing, inspecting) or changed it (everything else): the
// file manager has separate codes for the two.
enum class FileAccess {
    reading,
    writing,
};

namespace LocalErrorMapping {

// Cocoa file-manager codes used by the mapping.
inline constexpr int noSuchFile = 4;
inline constexpr int readUnknown = 256;
inline constexpr int readNoPermission = 257;
inline constexpr int readInvalidFileName = 258;
inline constexpr int readNoSuchFile = 260;
inline constexpr int writeUnknown = 512;
inline constexpr int writeNoPermission = 513;
inline constexpr int writeInvalidFileName = 514;
inline constexpr int writeFileExists = 516;
inline constexpr int writeOutOfSpace = 640;
inline constexpr int writeVolumeReadOnly = 642;

// The Cocoa code that stands for `error` (an errno value) in an operation of the given access.
int cocoaCode(int error, FileAccess access);

// The category the mapping gives a Cocoa code.
TransferErrorCategory categoryOf(int cocoaCode);

// The system's own text for an errno value (strerror wording). Thread-safe.
std::string systemText(int error);

// The TransferError for a failed local call: protocol code "NSCocoaErrorDomain.<code>", message
// "<system text> (<path>)", no side.
TransferError fromErrno(int error, FileAccess access, std::string_view path);

} // namespace LocalErrorMapping
} // namespace corvane
