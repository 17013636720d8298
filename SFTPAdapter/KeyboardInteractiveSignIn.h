#pragma once

// Keyboard-interactive sign-in. The server sends rounds of questions; each round is cleaned for display
// (see ServerText.h), handed to the responder, and its answers sent back. A hostile server is kept in
// bounds: a round of more than 8 prompts, and every round with prompts from the 7th call of the question
// callback on, is answered with empty texts without asking anyone. Once the user cancels, every later round
// is answered with empty texts too, and the sign-in fails with "sign-in was cancelled" even when the server
// lets the empty answers through (the owner of the connection then closes it).

#include "TransferCore/KeyboardInteractive.h"
#include "TransferCore/Sessions/KeyboardInteractiveResponder.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <libssh2.h>

namespace corvane {

// Limits of one question round.
struct KeyboardInteractiveLimits {
    static constexpr int maxPrompts = 8;
    // The callback call (counted from 1, rounds without prompts included) from which rounds are refused.
    static constexpr long long firstRefusedCall = 7;
    static constexpr std::size_t nameBytes = 1200, nameCharacters = 300;
    static constexpr std::size_t instructionBytes = 2400, instructionCharacters = 600;
    static constexpr std::size_t promptBytes = 1200, promptCharacters = 300;
};

// Signs `username` in by keyboard-interactive, asking `responder` once per round. Blocks for as long as the
// exchange (and the responder) takes. Throws TransferError authentication "sign-in was cancelled" or "the
// server asked more questions than a sign-in should", or the mapped library error for "sign in with
// keyboard-interactive".
void signInInteractively(LIBSSH2_SESSION *session, const std::string &username,
                         const std::shared_ptr<KeyboardInteractiveResponder> &responder);

} // namespace corvane
