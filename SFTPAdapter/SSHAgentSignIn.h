#pragma once

#include <string>

#include <libssh2.h>

namespace corvane {

// Signs `username` in with the keys of the running ssh-agent (found through SSH_AUTH_SOCK), offering them
// in the agent's order until the server accepts one. The agent connection is closed afterwards in every
// case. Blocks. Throws TransferError authentication with the agent's own sentences ("the ssh-agent holds no
// keys", "the server accepted none of the <n> key(s) in the ssh-agent", ...).
void signInWithAgent(LIBSSH2_SESSION *session, const std::string &username);

} // namespace corvane
