#include "LocalFS/FinderComment.h"

#include "TransferCore/UnicodeText.h"

#include <cerrno>
#include <sys/xattr.h>
#include <system_error>
#include <vector>

namespace corvane::FinderComment {
namespace {

constexpr const char *attributeName = "user.xdg.comment";

} // namespace

std::optional<std::string> read(const std::string &path)
{
    const ssize_t size = getxattr(path.c_str(), attributeName, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    if (getxattr(path.c_str(), attributeName, value.data(), value.size()) != size)
        return std::nullopt;
    if (!isValidUtf8(value))
        return std::nullopt;
    return value;
}

void write(const std::string &comment, const std::string &path)
{
    if (comment.empty()) {
        if (removexattr(path.c_str(), attributeName) != 0 && errno != ENODATA)
            throw std::system_error(errno, std::generic_category());
        return;
    }
    if (setxattr(path.c_str(), attributeName, comment.data(), comment.size(), 0) != 0)
        throw std::system_error(errno, std::generic_category());
}

} // namespace corvane::FinderComment
