#pragma once

// A private-key file as this computer finds it before anything is sent: whether it is there, can be read, and
// is locked by a passphrase. A sign-in asks for the passphrase of a locked key before it tries the key, and
// tells a passphrase that does not unlock it from a server that refuses it, which only knowing the lock
// allows: libssh2 reports both as a failed sign-in.
//
// The lock shows in the file's text without the passphrase: an OpenSSH key ("openssh-key-v1") names its
// cipher, "none" when it is open; a PEM key says "Proc-Type: 4,ENCRYPTED" (the traditional form) or begins
// "-----BEGIN ENCRYPTED PRIVATE KEY-----" (PKCS #8). A file in none of these forms reads as open, and the
// sign-in then says whether the library can use it.

#include "TransferCore/TransferError.h"

#include <string>
#include <string_view>

namespace corvane {

// Whether a key file needs a passphrase before it can be used.
enum class KeyLock {
    open,
    passphrase,
};

// The lock of the key whose file begins with `text` (the first few hundred bytes are enough). Pure.
KeyLock keyLockOf(std::string_view text);

// The lock of the key file at `path` (a leading "~" is the home folder, expandTilde). Throws TransferError
// authentication with the cause keyFileMissing or keyFileUnreadable, naming `path` as given, when the file
// is not there or cannot be read. Blocks on the disk; any thread.
KeyLock readKeyLock(const std::string &path);

// The authentication error of the key at `path` (as the profile names it) for `kind`, one of the key causes
// of FailureCause; `detail` is the library's or the system's text, for the log.
TransferError keyError(FailureCause::Kind kind, const std::string &path, std::string detail);

// `path` with a leading "~" (alone, "~/…" or "~user/…") replaced by that user's home folder.
std::string expandTilde(const std::string &path);

} // namespace corvane
