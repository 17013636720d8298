#pragma once

#include <optional>
#include <string>

// The comment a user gives a local item. It lives in the item's "user.xdg.comment" extended attribute as
// UTF-8 text, where desktop file managers keep it too. The attribute calls follow a symbolic link to its
// target.
namespace corvane::FinderComment {

// The item's comment, or nothing: a missing or empty attribute, one that changed size between asking its
// size and reading it, or one that is not valid UTF-8 all give nothing. Never fails. Blocks on the file
// system; any thread.
std::optional<std::string> read(const std::string &path);

// Stores `comment` as the attribute's whole value (created or replaced); an empty comment removes the
// attribute, and a missing attribute is then no failure. A failure throws std::system_error in the generic
// category with the errno value (its message is the strerror text). Blocks; any thread.
void write(const std::string &comment, const std::string &path);

} // namespace corvane::FinderComment
