#include "TransferCore/Tabs/StartingLocation.h"

#include "TransferCore/TransferError.h"

#include <exception>

namespace corvane::StartingLocation {

std::string resolve(const ConnectionProfile &profile, const std::optional<std::string> &remembered,
                    const std::function<std::string()> &home)
{
    if (remembered && !remembered->empty())
        return *remembered;
    if (!profile.remotePath.empty())
        return profile.remotePath;
    try {
        return home();
    } catch (const TransferError &error) {
        // A server that did not answer would keep the listing that follows waiting as long again.
        if (isUnanswered(error))
            throw;
        return "/";
    } catch (const std::exception &) {
        // Any other failure of the home-folder query falls back to the server's root: the listing that
        // follows reports whatever is wrong with the server.
        return "/";
    }
}

} // namespace corvane::StartingLocation
