#pragma once

// Signing in on an SSH connection whose host key has already been judged. Exactly the method the credential
// names is used, once; nothing is tried after it. Failures are TransferErrors whose messages are shown as
// they stand; none of them contains a user name, password or passphrase. A failed sign-in leaves the
// connection open: its owner closes it. A key sign-in reads the key file first (PrivateKeyFile.h), and its
// failures carry their cause: a file that is missing, unreadable or holds no usable key, a passphrase that
// did not unlock the key, or a server that did not accept it.

#include "TransferCore/Sessions/Credential.h"
#include "TransferCore/TransferError.h"

#include <string>
#include <string_view>

#include <libssh2.h>

namespace corvane {

// Signs `username` in with `credential` on a blocking session. Blocks (a keyboard-interactive sign-in for
// as long as its responder takes). Throws TransferError.
void signIn(LIBSSH2_SESSION *session, const std::string &username, const Credential &credential);

// The error of a sign-in call that the library refused: sessionError for `operation`, with every category
// but network turned into authentication.
TransferError signInError(LIBSSH2_SESSION *session, std::string_view operation);

} // namespace corvane
