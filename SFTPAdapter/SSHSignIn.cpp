#include "SFTPAdapter/SSHSignIn.h"

#include "SFTPAdapter/KeyboardInteractiveSignIn.h"
#include "SFTPAdapter/SSHAgentSignIn.h"
#include "SFTPAdapter/SSHErrors.h"
#include "TransferCore/Sessions/PrivateKeyFile.h"

#include <filesystem>

namespace corvane {
namespace {

unsigned int byteCount(const std::string &text)
{
    return static_cast<unsigned int>(text.size());
}

void signInWithPassword(LIBSSH2_SESSION *session, const std::string &username, const std::string &password)
{
    if (libssh2_userauth_password_ex(session, username.data(), byteCount(username), password.data(),
                                     byteCount(password), nullptr) != 0)
        throw signInError(session, "sign in");
}

// The error of a refused key sign-in: libssh2 reports a key it could not read or unlock as a file error
// (LIBSSH2_ERROR_FILE), and the server's refusal as a failed or unverified sign-in.
TransferError keySignInError(LIBSSH2_SESSION *session, const credential::PrivateKey &key, KeyLock lock)
{
    using Kind = FailureCause::Kind;
    const TransferError error = signInError(session, "sign in with a key");
    switch (libssh2_session_last_errno(session)) {
    case LIBSSH2_ERROR_FILE:
        return error.withCause(FailureCause::keyFile(
            lock == KeyLock::passphrase ? Kind::passphraseRejected : Kind::keyFileUnusable, key.path));
    case LIBSSH2_ERROR_AUTHENTICATION_FAILED:
    case LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED:
        return error.withCause(FailureCause::keyFile(Kind::keyRefused, key.path));
    default:
        return error;
    }
}

void signInWithKey(LIBSSH2_SESSION *session, const std::string &username, const credential::PrivateKey &key)
{
    const KeyLock lock = readKeyLock(key.path);
    const std::string privateKey = expandTilde(key.path);
    const std::string publicKey = privateKey + ".pub";
    std::error_code ignored;
    // A locked key goes without its public half, so that libssh2 unlocks it before it asks the server
    // anything: a passphrase that does not unlock it then fails as a file error of its own, where with the
    // public half it would fail only at signing, in the words of a key the server refused.
    const bool givesPublicKey = lock == KeyLock::open && std::filesystem::exists(publicKey, ignored);
    if (libssh2_userauth_publickey_fromfile_ex(
            session, username.data(), byteCount(username), givesPublicKey ? publicKey.c_str() : nullptr,
            privateKey.c_str(), key.passphrase ? key.passphrase->c_str() : nullptr) != 0)
        throw keySignInError(session, key, lock);
}

} // namespace

TransferError signInError(LIBSSH2_SESSION *session, std::string_view operation)
{
    TransferError mapped = sessionError(session, operation);
    if (mapped.category() == TransferErrorCategory::network)
        return mapped;
    return TransferError(TransferErrorCategory::authentication, mapped.protocolCode(), mapped.message());
}

void signIn(LIBSSH2_SESSION *session, const std::string &username, const Credential &credential)
{
    struct Method {
        LIBSSH2_SESSION *session;
        const std::string &username;

        void operator()(const credential::Password &password) const
        {
            signInWithPassword(session, username, password.password);
        }
        void operator()(const credential::PrivateKey &key) const { signInWithKey(session, username, key); }
        void operator()(const credential::KeyboardInteractive &interactive) const
        {
            if (!interactive.responder)
                throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                                    "keyboard-interactive sign-in was not set up");
            signInInteractively(session, username, interactive.responder);
        }
        void operator()(const credential::Agent &) const { signInWithAgent(session, username); }
    };
    std::visit(Method{session, username}, credential);
}

} // namespace corvane
