/*
 * Turns each kind of import failure into the sentence shown to the user, once, when the error is
 * constructed.
 */
#include "TransferCore/Profiles/ProfileImportError.h"

#include <fmt/format.h>

namespace corvane {
namespace {

// One overload per alternative of Case: std::visit does not compile if a new alternative has none.
struct UserMessage {
    std::string operator()(const ProfileImportError::TooLarge &error) const
    {
        return fmt::format("That file is {} bytes, which is larger than a profile list should ever be.",
                           error.bytes);
    }
    std::string operator()(const ProfileImportError::Unreadable &error) const
    {
        return "That file is not a Corvane profile export: " + error.reason;
    }
    std::string operator()(const ProfileImportError::UnsupportedSchema &error) const
    {
        return fmt::format("That file uses format version {}; this build understands {}.", error.found,
                           error.supported);
    }
    std::string operator()(const ProfileImportError::UnknownFormat &) const
    {
        return "Corvane cannot import that file. It reads its own profile export, FileZilla's Site Manager "
               "file, Cyberduck bookmarks and ssh client configurations.";
    }
    std::string operator()(const ProfileImportError::InvalidPort &error) const
    {
        return fmt::format("The server \u201c{}\u201d has an impossible port ({}).", error.profileName,
                           error.port);
    }
};

} // namespace

ProfileImportError::ProfileImportError(Case reason) : reason_(std::move(reason))
{
    // Built here and stored, so that what() can be noexcept and return a pointer that stays valid
    // as long as the unchanged error object. The visitor reads reason_, which the initialiser list
    // has already filled.
    message_ = std::visit(UserMessage{}, reason_);
}

} // namespace corvane
