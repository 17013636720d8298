/*
 * Reads and writes one text attribute through the Linux xattr calls; reading turns each failure
 * into no value, while writing throws.
 */
#include "LocalFS/UserAttribute.h"

#include "TransferCore/UnicodeText.h"

#include <cerrno>
#include <sys/xattr.h>
#include <system_error>

namespace corvane::UserAttribute {

std::optional<std::string> readText(const std::string &path, const char *name)
{
    // With a size of 0 getxattr copies nothing and returns the value's length, or -1 on failure.
    const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    // A value that has grown fails with ERANGE and one that has shrunk returns fewer bytes, so
    // neither is taken for the whole text.
    if (getxattr(path.c_str(), name, value.data(), value.size()) != size)
        return std::nullopt;
    if (!isValidUtf8(value))
        return std::nullopt;
    return value;
}

void writeText(const std::string &path, const char *name, const std::string &value)
{
    if (value.empty()) {
        if (removexattr(path.c_str(), name) != 0 && errno != ENODATA)
            throw std::system_error(errno, std::generic_category());
        return;
    }
    if (setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0)
        throw std::system_error(errno, std::generic_category());
}

} // namespace corvane::UserAttribute
