/*
 * Builds a session from a profile and makes its first request before handing it out.
 */
#include "FTPAdapter/FTPConnector.h"

#include "FTPAdapter/FTPSession.h"

namespace corvane {

std::shared_ptr<FileService> FTPConnector::signIn(const ConnectionProfile &profile,
                                                  const std::string &password, std::stop_token stop)
{
    auto session = FTPSession::create(
        profile.endpoint, FTPCredentials{profile.username, password, profile.caBundlePath}, timeouts_);
    // The result is dropped; an exception here leaves signIn before any session is returned.
    session->homeDirectory(stop);
    return session;
}

} // namespace corvane
