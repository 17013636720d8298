#pragma once

// Answers the rounds of a keyboard-interactive sign-in from what the user has already answered, and never
// waits for a person. libssh2 wants a round's answers before its question callback returns, so a round
// cannot stay open while the user thinks: at the first round it has no answer for, the responder notes the
// round's challenge and cancels, which ends the attempt. The connect then asks the user and tries again on a
// new connection, where the earlier rounds are answered from memory, in order, and the next new one ends
// that attempt in turn.
//
// A round is answered from memory only when the server asks exactly the question it asked before at that
// point; a different question drops the answers from there on and is put to the user.
//
// Thread-safe: the attempt calls respond() on a worker while the connect reads and adds answers on the GUI
// thread between attempts.

#include "TransferCore/Sessions/KeyboardInteractiveResponder.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class ConnectionModelResponder final : public KeyboardInteractiveResponder {
public:
    // The answers remembered for the round at its place, else none (and the round is noted). Never blocks.
    std::optional<std::vector<std::string>> respond(const KeyboardInteractiveChallenge &challenge) override;

    // Before an attempt: its rounds are counted from the first again, and no round is noted.
    void startAttempt();
    // The round the last attempt had no answer for, if any.
    std::optional<KeyboardInteractiveChallenge> unanswered() const;
    // Remembers the user's answers to the noted round, for the next attempt.
    void remember(KeyboardInteractiveChallenge challenge, std::vector<std::string> responses);

private:
    mutable std::mutex lock_;
    std::vector<std::pair<KeyboardInteractiveChallenge, std::vector<std::string>>> answered_;
    std::size_t round_ = 0;
    std::optional<KeyboardInteractiveChallenge> unanswered_;
};

} // namespace corvane
