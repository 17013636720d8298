/*
 * Signs a session in with keyboard-interactive by turning the library's question callback into
 * calls on a responder. signInInteractively puts a ChallengeBridge from its own stack into the
 * session's abstract pointer, and answerChallenge finds it there each time libssh2 calls back with
 * a round. A round goes through readChallenge, which cleans the server's texts, then ask, then
 * fillResponses. Exceptions stop inside the callback and leave only flags on the bridge, which
 * signInInteractively turns into errors once the library call has returned.
 */
#include "SFTPAdapter/KeyboardInteractiveSignIn.h"

#include "SFTPAdapter/SSHSignIn.h"
#include "SFTPAdapter/ServerText.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/TransferError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace corvane {
namespace {

// What the question callback and the signing-in thread share; the callback runs on the signing-in thread
// inside the library call, so no lock is needed.
struct ChallengeBridge {
    std::shared_ptr<KeyboardInteractiveResponder> responder;
    // Set when the responder throws, gives no answers or gives the wrong number of them, and when
    // a round cannot be read. It is not reset, so no later round reaches the responder.
    bool cancelled = false;
    // Set when a round goes over a limit before any cancellation. It decides the error only if the
    // library call fails, since a success returns first.
    bool refused = false;
    long long rounds = 0;
};

std::string_view serverBytes(const char *text, long long length)
{
    // A negative length cast to std::size_t would become a huge one, so it gives an empty view, as
    // a null pointer does.
    if (text == nullptr || length <= 0)
        return {};
    return {text, static_cast<std::size_t>(length)};
}

// Writes `answers[i]` (or "" past the end of `answers`) into each of the `count` responses, in memory the
// library frees with the C allocator.
void fillResponses(const std::vector<std::string> &answers, LIBSSH2_USERAUTH_KBDINT_RESPONSE *responses,
                   int count)
{
    for (int index = 0; index < count; ++index) {
        const std::string empty;
        const std::string &answer = static_cast<std::size_t>(index) < answers.size() ? answers[index] : empty;
        // At least one byte is asked for because malloc(0) may return null, which would make an
        // empty answer look like a failed allocation.
        auto *buffer = static_cast<char *>(std::malloc(std::max<std::size_t>(answer.size(), 1)));
        if (buffer != nullptr)
            std::memcpy(buffer, answer.data(), answer.size());
        // A failed allocation becomes a null text of length 0, so the length does not promise
        // bytes that are not there.
        responses[index].text = buffer;
        responses[index].length = buffer != nullptr ? static_cast<unsigned int>(answer.size()) : 0;
    }
}

std::optional<std::vector<std::string>> ask(KeyboardInteractiveResponder &responder,
                                            const KeyboardInteractiveChallenge &challenge)
{
    try {
        return responder.respond(challenge);
    } catch (...) {
        // Answered as a cancelled round.
        logCurrentFailure("SFTPConnector", "the answers to a sign-in round could not be had");
        return std::nullopt;
    }
}

KeyboardInteractiveChallenge readChallenge(const char *name, int nameLength, const char *instruction,
                                           int instructionLength, int promptCount,
                                           const LIBSSH2_USERAUTH_KBDINT_PROMPT *prompts)
{
    using Limits = KeyboardInteractiveLimits;
    KeyboardInteractiveChallenge challenge;
    challenge.name = readServerText(serverBytes(name, nameLength), Limits::nameBytes, Limits::nameCharacters);
    challenge.instruction = readServerText(serverBytes(instruction, instructionLength),
                                           Limits::instructionBytes, Limits::instructionCharacters);
    for (int index = 0; index < promptCount; ++index) {
        const std::string text = readServerText(serverBytes(prompts[index].text, prompts[index].length),
                                                Limits::promptBytes, Limits::promptCharacters);
        challenge.prompts.emplace_back(text, prompts[index].echo != 0 ? Echo::shown : Echo::hidden);
    }
    return challenge;
}

void answerChallenge(const char *name, int nameLength, const char *instruction, int instructionLength,
                     int promptCount, const LIBSSH2_USERAUTH_KBDINT_PROMPT *prompts,
                     LIBSSH2_USERAUTH_KBDINT_RESPONSE *responses, void **abstract)
{
    auto *bridge = abstract != nullptr ? static_cast<ChallengeBridge *>(*abstract) : nullptr;
    if (bridge == nullptr)
        return;
    // Counted before the return below, so rounds without prompts use up calls too: after two of
    // them, only four more calls can reach the responder before the seventh is refused.
    ++bridge->rounds;
    if (promptCount <= 0 || prompts == nullptr)
        return;
    try {
        const bool overLimit = promptCount > KeyboardInteractiveLimits::maxPrompts ||
                               bridge->rounds >= KeyboardInteractiveLimits::firstRefusedCall;
        if (overLimit && !bridge->cancelled)
            bridge->refused = true;
        if (!overLimit && !bridge->cancelled) {
            const auto answers =
                ask(*bridge->responder,
                    readChallenge(name, nameLength, instruction, instructionLength, promptCount, prompts));
            // The count must match exactly, since answers belong to prompts by position: for 2
            // prompts, 1 or 3 answers cancel the sign-in just as no answers do.
            if (answers && answers->size() == static_cast<std::size_t>(promptCount)) {
                fillResponses(*answers, responses, promptCount);
                return;
            }
            bridge->cancelled = true;
        }
        // A refused or cancelled round is answered with empty texts.
        fillResponses({}, responses, promptCount);
    } catch (...) {
        // Nothing may unwind through the library; an unreadable round counts as a cancellation.
        logCurrentFailure("SFTPConnector", "a sign-in round could not be read");
        bridge->cancelled = true;
    }
}

} // namespace

void signInInteractively(LIBSSH2_SESSION *session, const std::string &username,
                         const std::shared_ptr<KeyboardInteractiveResponder> &responder)
{
    ChallengeBridge bridge{responder};
    void **abstract = libssh2_session_abstract(session);
    // The earlier value is put back straight after the call: the bridge lives in this stack frame,
    // and a pointer left in the session would dangle once the function ends.
    void *const previous = *abstract;
    *abstract = &bridge;
    const int result = libssh2_userauth_keyboard_interactive_ex(
        session, username.data(), static_cast<unsigned int>(username.size()), answerChallenge);
    *abstract = previous;

    // A user who cancelled did not want to sign in, even where the server lets empty answers through.
    if (bridge.cancelled)
        throw TransferError(TransferErrorCategory::authentication, std::nullopt, "sign-in was cancelled");
    // Success is checked before the refusal: if the server accepts the empty answers of a refused
    // round, the user is signed in and there is nothing to report.
    if (result == 0)
        return;
    if (bridge.refused)
        throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                            "the server asked more questions than a sign-in should");
    throw signInError(session, "sign in with keyboard-interactive");
}

} // namespace corvane
