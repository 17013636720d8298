/*
 * Passes a comment to and from one extended attribute through UserAttribute, so that reading and
 * writing share the same attribute name and text rules.
 */
#include "LocalFS/FinderComment.h"

#include "LocalFS/UserAttribute.h"

namespace corvane::FinderComment {
namespace {

constexpr const char *attributeName = "user.xdg.comment";

} // namespace

std::optional<std::string> read(const std::string &path)
{
    return UserAttribute::readText(path, attributeName);
}

void write(const std::string &comment, const std::string &path)
{
    UserAttribute::writeText(path, attributeName, comment);
}

} // namespace corvane::FinderComment
