#pragma once

#include <string>

namespace corvane {

// The current user's home folder: $HOME when it is set to an absolute path, else the password database's
// entry for the effective user, else "/". Reads the environment and /etc/passwd; any thread.
std::string currentHomeFolder();

} // namespace corvane
