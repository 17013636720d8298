/*
 * Translates an errno value into a Cocoa code and builds a TransferError from it. Control runs one
 * way: the errno and the access pick the code, and the category is then read off that code, so
 * errnos sharing a code also share a category. Only the message keeps the errno's own wording.
 */
#include "TransferCore/LocalFiles/LocalErrorMapping.h"

#include <cerrno>
#include <system_error>

namespace corvane::LocalErrorMapping {

int cocoaCode(int error, FileAccess access)
{
    const bool reading = access == FileAccess::reading;
    switch (error) {
    case ENOENT:
        return reading ? readNoSuchFile : noSuchFile;
    case EACCES:
    case EPERM:
        return reading ? readNoPermission : writeNoPermission;
    case ENOSPC:
    case EDQUOT:
        // The same code for either access, so the category stays quotaOrSpace even for a read.
        return writeOutOfSpace;
    case EROFS:
        return writeVolumeReadOnly;
    case EEXIST:
    case ENOTEMPTY:
        return reading ? readUnknown : writeFileExists;
    case ENAMETOOLONG:
        return reading ? readInvalidFileName : writeInvalidFileName;
    default:
        return reading ? readUnknown : writeUnknown;
    }
}

TransferErrorCategory categoryOf(int code)
{
    switch (code) {
    case noSuchFile:
    case readNoSuchFile:
        return TransferErrorCategory::notFound;
    case readNoPermission:
    case writeNoPermission:
        return TransferErrorCategory::permissionDenied;
    case writeOutOfSpace:
    case writeVolumeReadOnly:
        return TransferErrorCategory::quotaOrSpace;
    default:
        return TransferErrorCategory::localFilesystem;
    }
}

std::string systemText(int error)
{
    return std::generic_category().message(error);
}

TransferError fromErrno(int error, FileAccess access, std::string_view path)
{
    // EACCES while writing gives 513, hence permissionDenied and "NSCocoaErrorDomain.513"; EEXIST
    // gives 516, which has no case of its own in categoryOf and becomes localFilesystem.
    const int code = cocoaCode(error, access);
    std::string message = systemText(error);
    message.append(" (").append(path).append(")");
    return TransferError(categoryOf(code), "NSCocoaErrorDomain." + std::to_string(code), std::move(message),
                         std::nullopt);
}

} // namespace corvane::LocalErrorMapping
